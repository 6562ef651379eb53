# BASE_SANITIZE=address builds everything with AddressSanitizer and UBSan, =thread with
# ThreadSanitizer. Any report aborts the process, so a test that triggers one fails.
if(BASE_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(BASE_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT BASE_SANITIZE STREQUAL "")
  message(FATAL_ERROR "BASE_SANITIZE must be address, thread or empty")
endif()

# Fuzz builds instrument the whole library for libFuzzer with ASan and UBSan.
if(BASE_BUILD_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
    -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
