#pragma once
// The clock of a run, chosen at start-up.
#include <memory>

#include "clock/clock.h"

namespace ledgora::app {

using clock::Clock;
using clock::ShiftedClock;
using clock::SteadyPoint;
using clock::SystemClock;
using clock::TimePoint;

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
