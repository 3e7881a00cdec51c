# One warning set for every target of the project.
add_library(vlmr_warnings INTERFACE)
target_compile_options(vlmr_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
  -Wunused -Woverloaded-virtual -Wconversion -Wsign-conversion -Wnull-dereference
  -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough)
if(VLMR_WERROR)
  target_compile_options(vlmr_warnings INTERFACE -Werror)
endif()
