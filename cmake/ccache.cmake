# Compiles through ccache when it is installed (scripts/setup-deps.sh
# installs it) and no other launcher was chosen. Included before any target
# is made, since a target takes its launcher when it is created.
option(QUILLBAY_CCACHE "Compile through ccache when it is installed" ON)
if(QUILLBAY_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  find_program(QUILLBAY_CCACHE_PROGRAM ccache)
  if(QUILLBAY_CCACHE_PROGRAM)
    set(CMAKE_C_COMPILER_LAUNCHER "${QUILLBAY_CCACHE_PROGRAM}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${QUILLBAY_CCACHE_PROGRAM}")
  endif()
endif()
