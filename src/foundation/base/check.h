#pragma once
// Invariants that must hold whatever the input. A broken one throws
// CheckFailed, which the background scheduler contains per job; elsewhere it
// ends the operation like any other exception.
#include <stdexcept>
#include <string>
#include <utility>

namespace ledgora {

struct CheckFailed : std::logic_error {
  CheckFailed(const std::string& what, std::string stack)
      : std::logic_error(what), stack(std::move(stack)) {}
  std::string stack;  // where the check failed
};

[[noreturn]] void FailCheck(const char* expr, const char* file, int line);

}  // namespace ledgora

#define LEDGORA_CHECK(cond) \
  ((cond) ? static_cast<void>(0) : ::ledgora::FailCheck(#cond, __FILE__, __LINE__))
