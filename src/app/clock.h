#pragma once
// Time as the background jobs see it. Tests and the "LEDGORA_TEST_NOW" seam
// move it; everything that asks for today's date in a running program goes
// through one clock so the jobs and the services agree on the day.
#include <chrono>
#include <memory>
#include <stop_token>
#include <string>

namespace ledgora::app {

using TimePoint = std::chrono::system_clock::time_point;
using SteadyPoint = std::chrono::steady_clock::time_point;

class Clock {
 public:
  virtual ~Clock() = default;
  // The wall clock: dates and stamps. Someone may set it back or forward.
  virtual TimePoint Now() const = 0;
  // Time that only moves forward, for measuring waits: a wall clock set back
  // must not hold up the hourly jobs.
  virtual SteadyPoint Steady() const = 0;
  // Waits until Steady() reaches `when`; false when a stop was requested first.
  virtual bool WaitUntil(SteadyPoint when, std::stop_token stop) const = 0;
  // The local calendar day at Now().
  std::string Today() const;
};

// The machine's wall clock.
const Clock& SystemClock();

// The wall clock shifted so that it read `start` when this was built; time
// goes on from there.
std::unique_ptr<Clock> ShiftedClock(TimePoint start);

// The clock of this run: the wall clock, or a shifted one when
// LEDGORA_TEST_NOW holds a timestamp ("2026-05-20T09:00:00Z") or a date
// ("2026-05-20", taken as local noon). Only builds with the tests or window
// automation honour it; a build for users logs that it ignored it. A value
// that cannot be read is logged and ignored.
std::unique_ptr<Clock> ClockFromEnvironment();

// The same for a given value of the variable (null or empty: not set) and
// whether this build may move its clock.
std::unique_ptr<Clock> ClockFromOverride(const char* value, bool honoured);

}  // namespace ledgora::app
