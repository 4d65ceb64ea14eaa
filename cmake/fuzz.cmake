# Fuzz build: every library, the bundle and the host carry libFuzzer's coverage
# hooks and AddressSanitizer; the fuzz targets in fuzz/ link libFuzzer itself.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "VELCAST_FUZZ needs clang (CC=clang CXX=clang++)")
endif()
# The host and the bundle each declare the call record and the callbacks with types of their
# own (the same layout on both sides), so calls through them do not match by type: the
# function-type check is left out.
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
  -fno-sanitize=function
  -fno-omit-frame-pointer -gline-tables-only)
add_link_options(-fsanitize=address,undefined)
