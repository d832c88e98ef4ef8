/*
 * Supplies the time behind the Clock interface, either the machine's own or one moved by a fixed
 * offset. Today and Timestamp go through the virtual Now, so they follow the offset, while Steady
 * and WaitUntil ignore it.
 */
#include "clock/clock.h"

#include <condition_variable>
#include <ctime>
#include <mutex>

#include "dates/dates.h"

namespace ledgora::clock {
namespace {

using std::chrono::system_clock;

class WallClock : public Clock {
 public:
  TimePoint Now() const override { return system_clock::now(); }
  SteadyPoint Steady() const override { return std::chrono::steady_clock::now(); }
  bool WaitUntil(SteadyPoint when, std::stop_token stop) const override {
    std::mutex m;
    std::condition_variable_any woken;
    std::unique_lock lock(m);
    // The predicate is always false, so spurious wake-ups go back to waiting; only the deadline or
    // a stop request ends it.
    woken.wait_until(lock, stop, when, [] { return false; });
    return !stop.stop_requested();
  }
};

// Only the dates move; waits are the machine's own.
class Shifted final : public WallClock {
 public:
  explicit Shifted(system_clock::duration offset) : offset_(offset) {}
  TimePoint Now() const override { return system_clock::now() + offset_; }

 private:
  system_clock::duration offset_;
};

}  // namespace

std::string Clock::Today() const {
  return dates::LocalDay(Now());
}
std::string Clock::Timestamp() const {
  return dates::FormatTimestamp(Now());
}

const Clock& SystemClock() {
  static const WallClock clock;
  return clock;
}

std::unique_ptr<Clock> NewSystemClock() {
  return std::make_unique<WallClock>();
}

std::unique_ptr<Clock> ShiftedClock(TimePoint start) {
  // The offset is fixed once, so the clock reads start now and runs on from there.
  return std::make_unique<Shifted>(start - system_clock::now());
}

std::optional<TimePoint> LocalNoon(const std::string& date) {
  auto parsed = dates::ParseAccountingDate(date);
  if (!parsed) return std::nullopt;
  std::time_t utcNoon = system_clock::to_time_t(*parsed);
  std::tm fields{};
  // Splits the instant into UTC fields, which mktime reads as local time, keeping the same day and
  // hour.
  gmtime_r(&utcNoon, &fields);
  // Lets mktime work out daylight saving; the zero from gmtime_r would mean standard time.
  fields.tm_isdst = -1;
  std::time_t local = mktime(&fields);
  if (local == -1) return std::nullopt;
  return system_clock::from_time_t(local);
}

}  // namespace ledgora::clock
