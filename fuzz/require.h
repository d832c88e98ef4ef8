#pragma once
// A broken property of a parser's answer is a finding like a crash: the
// fuzzer keeps the input that showed it.
#include <cstdio>
#include <cstdlib>

#define FUZZ_REQUIRE(cond)                                                          \
  do {                                                                              \
    if (!(cond)) {                                                                  \
      std::fprintf(stderr, "%s:%d: %s does not hold\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                 \
    }                                                                               \
  } while (0)
