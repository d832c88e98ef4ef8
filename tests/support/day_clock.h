#pragma once
#include <chrono>
#include <functional>
#include <string>
#include <utility>

#include "clock/clock.h"

namespace ledgora::testing {

// A clock that stands at local noon of whatever day `day` answers, so a test
// can fix today and move it between steps.
class DayClock final : public clock::Clock {
 public:
  explicit DayClock(std::function<std::string()> day) : day_(std::move(day)) {}
  clock::TimePoint Now() const override { return clock::LocalNoon(day_()).value(); }
  clock::SteadyPoint Steady() const override { return std::chrono::steady_clock::now(); }
  bool WaitUntil(clock::SteadyPoint when, std::stop_token stop) const override {
    return clock::SystemClock().WaitUntil(when, stop);
  }

 private:
  std::function<std::string()> day_;
};

}  // namespace ledgora::testing
