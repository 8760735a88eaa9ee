# Warnings for our own targets only: link vorn_warnings PRIVATE. Third-party headers come
# in as system headers (imported targets, googletest added as SYSTEM), so VORN_WERROR
# never turns their warnings into errors.
add_library(vorn_warnings INTERFACE)
if(MSVC)
  target_compile_options(vorn_warnings INTERFACE /W4 /permissive- /utf-8)
  if(VORN_WERROR)
    target_compile_options(vorn_warnings INTERFACE /WX)
  endif()
else()
  target_compile_options(vorn_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
  if(VORN_WERROR)
    target_compile_options(vorn_warnings INTERFACE $<$<COMPILE_LANGUAGE:C,CXX>:-Werror>)
  endif()
endif()
