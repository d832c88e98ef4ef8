#include "app/clock.h"

#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <optional>

#include "dates/dates.h"
#include "logging/logging.h"

namespace ledgora::app {
namespace {

using std::chrono::system_clock;

#ifdef LEDGORA_TEST_CLOCK
constexpr bool kOverrideHonoured = true;
#else
constexpr bool kOverrideHonoured = false;
#endif

class WallClock : public Clock {
 public:
  TimePoint Now() const override { return system_clock::now(); }
  SteadyPoint Steady() const override { return std::chrono::steady_clock::now(); }
  bool WaitUntil(SteadyPoint when, std::stop_token stop) const override {
    std::mutex m;
    std::condition_variable_any woken;
    std::unique_lock lock(m);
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

// Local noon of an accounting date, so the local day is that date in any zone.
std::optional<TimePoint> localNoon(const std::string& date) {
  auto parsed = dates::ParseAccountingDate(date);
  if (!parsed) return std::nullopt;
  std::time_t utcNoon = system_clock::to_time_t(*parsed);
  std::tm fields{};
  gmtime_r(&utcNoon, &fields);
  fields.tm_isdst = -1;
  std::time_t local = mktime(&fields);
  if (local == -1) return std::nullopt;
  return system_clock::from_time_t(local);
}

}  // namespace

std::string Clock::Today() const { return dates::LocalDay(Now()); }

const Clock& SystemClock() {
  static const WallClock clock;
  return clock;
}

std::unique_ptr<Clock> ShiftedClock(TimePoint start) {
  return std::make_unique<Shifted>(start - system_clock::now());
}

std::unique_ptr<Clock> ClockFromEnvironment() {
  return ClockFromOverride(std::getenv("LEDGORA_TEST_NOW"), kOverrideHonoured);
}

std::unique_ptr<Clock> ClockFromOverride(const char* raw, bool honoured) {
  if (!raw || !*raw) return std::make_unique<WallClock>();
  if (!honoured) {
    // A moved clock bills and backs up by a false date: only test builds
    // may do that.
    logging::Warn("LEDGORA_TEST_NOW ignored — only test builds move their clock", {{"value", raw}});
    return std::make_unique<WallClock>();
  }
  std::string text = raw;
  std::optional<TimePoint> start;
  if (auto stamp = dates::ParseTimestamp(text)) {
    start = *stamp;
  } else {
    start = localNoon(text);
  }
  if (!start) {
    logging::Warn("LEDGORA_TEST_NOW is neither a timestamp nor a date — using the real clock",
                  {{"value", text}});
    return std::make_unique<WallClock>();
  }
  logging::Warn("clock shifted for testing", {{"now", dates::FormatTimestamp(*start)}});
  return ShiftedClock(*start);
}

}  // namespace ledgora::app
