# Instrumented builds, each in a build folder of its own and with clang:
#   TARNVEL_SANITIZE  everything with AddressSanitizer and UndefinedBehaviorSanitizer; any
#                     undefined behaviour ends the process, so a test cannot pass over it.
#   TARNVEL_FUZZ      the same, plus the libFuzzer targets under tests/fuzz.
option(TARNVEL_SANITIZE "Build with ASan and UBSan (clang)" OFF)
option(TARNVEL_FUZZ "Build the libFuzzer targets (clang), with ASan and UBSan" OFF)

if(TARNVEL_SANITIZE OR TARNVEL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TARNVEL_SANITIZE and TARNVEL_FUZZ need clang (CMAKE_CXX_COMPILER=clang++)")
  endif()
  set(tarnvel_san -fsanitize=address,undefined -fno-sanitize-recover=undefined)
  add_compile_options(${tarnvel_san} -fno-omit-frame-pointer)
  add_link_options(${tarnvel_san})
  if(TARNVEL_FUZZ)
    # Coverage for the fuzzer in every library; only the targets link libFuzzer's main.
    add_compile_options(-fsanitize=fuzzer-no-link)
  endif()
endif()
