# Applied to every target of the build (ours and the tests), so that a fault found
# in a test is found in the code it calls.
if(VORN_SANITIZE OR VORN_BUILD_FUZZ)
  if(MSVC)
    add_compile_options(/fsanitize=address)
  else()
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
  endif()
endif()

if(VORN_SANITIZE_THREAD)
  if(VORN_SANITIZE OR VORN_BUILD_FUZZ)
    message(FATAL_ERROR "ThreadSanitizer cannot be combined with AddressSanitizer; use the tsan preset")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# The fuzzers steer by coverage, so the code they call is instrumented as well; the
# libFuzzer driver itself is linked only into the fuzz targets (fuzz/CMakeLists.txt).
if(VORN_BUILD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VORN_BUILD_FUZZ needs clang (libFuzzer); use the fuzz preset")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
