#pragma once
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <utility>

#include "clock/clock.h"

namespace ledgora::testing {

// A clock that stands at local noon of whatever day `day` answers, so a test
// can fix today and move it between steps.
class DayClock final : public clock::Clock {
 public:
  explicit DayClock(std::function<std::string()> day) : day_(std::move(day)) {}
  clock::TimePoint Now() const override {
    std::string day = day_();
    // mktime resets the C library's time-zone state on every call, under a
    // lock of its own that the thread checker cannot see; one call per day
    // keeps threads that share this clock off it.
    std::lock_guard lock(mu_);
    if (day != daySeen_) {
      noon_ = clock::LocalNoon(day).value();
      daySeen_ = day;
    }
    return noon_;
  }
  clock::SteadyPoint Steady() const override { return std::chrono::steady_clock::now(); }
  bool WaitUntil(clock::SteadyPoint when, std::stop_token stop) const override {
    return clock::SystemClock().WaitUntil(when, stop);
  }

 private:
  std::function<std::string()> day_;
  mutable std::mutex mu_;
  mutable std::string daySeen_;
  mutable clock::TimePoint noon_;
};

}  // namespace ledgora::testing
