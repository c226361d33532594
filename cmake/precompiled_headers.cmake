# Precompiled headers for the targets with the most files. The standard
# library, nlohmann/json and GoogleTest take seconds to parse in every file
# that includes them; a target with a precompiled header parses them once.
# Only headers that rarely change belong here: a change to any of them
# recompiles every file of these targets. Our own headers stay out.
#
# GCC accepts a precompiled header only when it was built with the same
# macros as the file that uses it; CMake adds -Winvalid-pch, which the
# warnings-as-errors builds turn into an error, so a mismatch stops the
# build instead of slowing it silently. ccache caches these compiles only
# with the sloppiness set in cmake/ccache.cmake. Configure with
# -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON to build without them (to check that
# every file includes what it uses).

set(QUILLBAY_PRECOMPILED_STD_HEADERS
  <algorithm> <array> <chrono> <cstddef> <cstdint> <expected> <filesystem> <functional> <map> <memory>
  <optional> <set> <string> <string_view> <utility> <vector>)

# Gives `target` a precompiled header of the standard headers above and
# nlohmann/json; with TESTS, GoogleTest too.
function(quillbay_precompile_headers target)
  cmake_parse_arguments(arg "TESTS" "" "" ${ARGN})
  set(headers ${QUILLBAY_PRECOMPILED_STD_HEADERS} <nlohmann/json.hpp>)
  if(arg_TESTS)
    list(APPEND headers <gtest/gtest.h>)
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
  # clang stamps a precompiled header with its build time unless told not
  # to, and ccache cannot cache what uses a stamped one.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(${target} PRIVATE -Xclang -fno-pch-timestamp)
  endif()
endfunction()

# Compiles `files` (of a target made in the calling folder) without the
# precompiled header. GCC 12 forgets that the standard library's inlined
# code read from a precompiled header comes from a system header, so it
# reports the false -Warray-bounds it keeps quiet about otherwise (an error
# "forming offset ... out of the bounds" inside bits/char_traits.h); a file
# that meets it parses the headers itself.
function(quillbay_skip_precompiled_headers)
  set_source_files_properties(${ARGN} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()
