# Compiles through ccache when it is installed (scripts/setup-deps.sh
# installs it) and no other launcher was chosen. Included before any target
# is made, since a target takes its launcher when it is created.
#
# ccache caches a file compiled with a precompiled header
# (cmake/precompiled_headers.cmake) only when it may be sloppy about macros
# defined in the header and __TIME__/__DATE__, and about the header just
# built being newer than the compile. This setting replaces any sloppiness
# set in ccache's own configuration, for this build only.
option(QUILLBAY_CCACHE "Compile through ccache when it is installed" ON)
if(QUILLBAY_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  find_program(QUILLBAY_CCACHE_PROGRAM ccache)
  if(QUILLBAY_CCACHE_PROGRAM)
    set(quillbay_ccache_launcher "${CMAKE_COMMAND}" -E env
                                 "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
                                 "${QUILLBAY_CCACHE_PROGRAM}")
    set(CMAKE_C_COMPILER_LAUNCHER ${quillbay_ccache_launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${quillbay_ccache_launcher})
  endif()
endif()
