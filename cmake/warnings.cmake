# One warning set for every target of the project.
add_library(vlmr_warnings INTERFACE)
target_compile_options(vlmr_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
  -Wunused -Woverloaded-virtual -Wconversion -Wsign-conversion -Wnull-dereference
  -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough)
if(VLMR_WERROR)
  target_compile_options(vlmr_warnings INTERFACE -Werror
    # GCC 12 at -O3 reports overlaps and null pointers inside the standard library's own string and vector
    # code once it is inlined into ours (and values it cannot follow as unset); in a Release build these stay
    # warnings.
    $<$<AND:$<CXX_COMPILER_ID:GNU>,$<CONFIG:Release>>:-Wno-error=restrict -Wno-error=null-dereference
    -Wno-error=maybe-uninitialized>)
endif()
