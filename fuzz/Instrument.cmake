# The fuzz build: every library gets libFuzzer's coverage hooks and the
# address and undefined-behaviour checks; only the targets link the fuzzer's
# main. Undefined behaviour stops the run, so the fuzzer keeps the input.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "KESTRO_FUZZ needs clang (configure with -DCMAKE_CXX_COMPILER=clang++)")
endif()
if(KESTRO_SANITIZE)
  message(FATAL_ERROR "KESTRO_FUZZ brings its own sanitizers; leave KESTRO_SANITIZE off")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
  -fno-omit-frame-pointer -gline-tables-only)
add_link_options(-fsanitize=address,undefined)
