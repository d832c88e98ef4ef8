/*
 * Picks the clock of a run from an optional override text. An override that is missing, not
 * honoured or unreadable ends in the system clock, so a bad value does not keep the program from
 * starting.
 */
#include "app/clock.h"

#include <cstdlib>
#include <optional>

#include "app/development_build.h"
#include "dates/dates.h"
#include "logging/logging.h"

namespace ledgora::app {
std::unique_ptr<Clock> ClockFromEnvironment() {
  // getenv gives null for an unset variable, which counts as no override.
  return ClockFromOverride(std::getenv("LEDGORA_TEST_NOW"), kDevelopmentBuild);
}

std::unique_ptr<Clock> ClockFromOverride(const char* raw, bool honoured) {
  if (!raw || !*raw) return clock::NewSystemClock();
  if (!honoured) {
    // A moved clock bills and backs up by a false date: only test builds
    // may do that.
    logging::Warn("LEDGORA_TEST_NOW ignored — only test builds move their clock", {{"value", raw}});
    return clock::NewSystemClock();
  }
  std::string text = raw;
  std::optional<TimePoint> start;
  // The timestamp reading is tried first; only text that fails it is read as a date.
  if (auto stamp = dates::ParseTimestamp(text)) {
    start = *stamp;
  } else {
    start = clock::LocalNoon(text);
  }
  if (!start) {
    logging::Warn("LEDGORA_TEST_NOW is neither a timestamp nor a date — using the real clock",
                  {{"value", text}});
    return clock::NewSystemClock();
  }
  logging::Warn("clock shifted for testing", {{"now", dates::FormatTimestamp(*start)}});
  return ShiftedClock(*start);
}

}  // namespace ledgora::app
