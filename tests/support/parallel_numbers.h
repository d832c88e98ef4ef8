#pragma once
#include <atomic>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/error.h"

namespace ledgora::testing {

struct ParallelNumbers {
  std::set<std::string> numbers;  // every number made, once each
  size_t made = 0;                // how many calls succeeded
  int failures = 0;
};

// Calls `make(i)` for i = 0 .. each - 1 on each of `threads` threads at once
// and gathers the document numbers it answers.
inline ParallelNumbers MakeInParallel(int threads, int each,
                                      const std::function<Result<std::string>(int)>& make) {
  std::vector<std::thread> running;
  std::vector<std::vector<std::string>> numbers(threads);
  std::atomic<int> failures{0};
  for (int t = 0; t < threads; ++t) {
    running.emplace_back([&, t] {
      for (int i = 0; i < each; ++i) {
        auto made = make(i);
        if (made)
          numbers[t].push_back(*made);
        else
          ++failures;
      }
    });
  }
  for (auto& th : running) th.join();
  ParallelNumbers out;
  out.failures = failures.load();
  for (const auto& list : numbers) {
    out.made += list.size();
    out.numbers.insert(list.begin(), list.end());
  }
  return out;
}

}  // namespace ledgora::testing
