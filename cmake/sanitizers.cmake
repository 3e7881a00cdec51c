# Sanitizers apply to the whole build so that libraries and tests agree.
if(VLMR_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # gcc's flow analysis gives false maybe-uninitialized warnings inside the standard library under ASan.
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
elseif(VLMR_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT VLMR_SANITIZE STREQUAL "")
  message(FATAL_ERROR "VLMR_SANITIZE must be empty, address or thread")
endif()
