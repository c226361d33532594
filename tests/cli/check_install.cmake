# Installs the build into a scratch prefix and checks that quillbay-cli, its
# manual page and its completions land where the system looks for them.
# Run as: cmake -DBUILD_DIR=<build> -DPREFIX=<scratch> -P check_install.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()
foreach(path bin/quillbay-cli share/man/man1/quillbay-cli.1.gz share/bash-completion/completions/quillbay-cli
             share/zsh/vendor-completions/_quillbay-cli)
  if(NOT EXISTS "${PREFIX}/${path}")
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()
execute_process(COMMAND sh -c "gzip -dc '${PREFIX}/share/man/man1/quillbay-cli.1.gz' | man --warnings -l -Tutf8 - >/dev/null"
                RESULT_VARIABLE man_status ERROR_VARIABLE man_warnings)
if(NOT man_status EQUAL 0 OR NOT man_warnings STREQUAL "")
  message(FATAL_ERROR "the manual page does not format cleanly: ${man_warnings}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
