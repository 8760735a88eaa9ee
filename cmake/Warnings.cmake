# Warnings for our own targets only: link vorn_warnings PRIVATE.
add_library(vorn_warnings INTERFACE)
if(MSVC)
  target_compile_options(vorn_warnings INTERFACE /W4 /permissive- /utf-8)
else()
  target_compile_options(vorn_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
endif()
