# The core's modules and application id, shared by the main build and the
# fuzz project so both compile the same files.
set(QUILLBAY_APP_ID "io.quillbay.Quillbay")
set(QUILLBAY_CORE_MODULES domain posix store walk scanners scan reclaim app)

# Sets `out_var` to every non-test source of the core under `root`/src.
function(quillbay_core_sources out_var root)
  set(sources "")
  foreach(module IN LISTS QUILLBAY_CORE_MODULES)
    file(GLOB module_sources CONFIGURE_DEPENDS ${root}/src/${module}/*.cpp)
    list(FILTER module_sources EXCLUDE REGEX "_test\\.cpp$")
    list(APPEND sources ${module_sources})
  endforeach()
  set(${out_var} ${sources} PARENT_SCOPE)
endfunction()
