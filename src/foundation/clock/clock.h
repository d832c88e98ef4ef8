#pragma once
// Time as the program sees it. Tests and the "LEDGORA_TEST_NOW" seam move
// it; every service and background job of a run asks one clock, so they
// agree on the day and on the stamps they write.
#include <chrono>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace ledgora::clock {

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
  // Now() as a stored timestamp.
  std::string Timestamp() const;
};

// The machine's wall clock.
const Clock& SystemClock();
// The same, as a clock of the caller's own.
std::unique_ptr<Clock> NewSystemClock();

// The wall clock shifted so that it read `start` when this was built; time
// goes on from there.
std::unique_ptr<Clock> ShiftedClock(TimePoint start);

// Local noon of an accounting date, so the local day is that date in any
// zone; nothing for text that is no date.
std::optional<TimePoint> LocalNoon(const std::string& date);

}  // namespace ledgora::clock
