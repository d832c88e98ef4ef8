#pragma once
#include <chrono>
#include <string>
#include <vector>

namespace ledgora::testing {

struct ProcessResult {
  int exitStatus = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs a program to completion with extra environment entries ("K=V"; an
// entry "K=" with nothing after it removes K).
ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::vector<std::string>& env = {});

// Runs a program and sends it SIGKILL after `delay` unless it ended first;
// true when it was killed.
bool RunKilledAfter(const std::vector<std::string>& argv, std::chrono::microseconds delay);

// The built program, from the build tree the tests run in.
std::string ProgramPath();

}  // namespace ledgora::testing
