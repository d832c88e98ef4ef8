#pragma once
// Where a template's runs fall on the calendar and which billing period a
// date belongs to. Pure: no database, no clock.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace ledgora::recurring {

inline constexpr std::string_view kWeekly = "weekly";
inline constexpr std::string_view kMonthly = "monthly";
inline constexpr std::string_view kQuarterly = "quarterly";
inline constexpr std::string_view kYearly = "yearly";

// The anchor the cadence bills on: weekday 0..6 (Sunday = 0) for weekly,
// day of the month 1..31 otherwise. The errors tell the user how to repair
// a stored template.
Result<int> anchors(std::string_view cadence, std::optional<int64_t> dayOfMonth,
                    std::optional<int64_t> dayOfWeek);

// The first run on or after the start date.
Result<std::string> computeFirstRun(std::string_view start, std::string_view cadence,
                                    std::optional<int64_t> dayOfMonth,
                                    std::optional<int64_t> dayOfWeek);

// The run after runDate. Only the run's month counts for the monthly
// cadences, so an anchor clamped by a short month comes back afterwards.
Result<std::string> advance(std::string_view runDate, std::string_view cadence,
                            std::optional<int64_t> dayOfMonth, std::optional<int64_t> dayOfWeek);

// The date's month with the day clamped to the month's last day.
std::chrono::year_month_day safeDayOfMonth(std::chrono::year_month_day date, int day);

// The same day a year earlier; 29 February gives the 28th.
Result<std::string> yearBefore(std::string_view date);

// "2026-W20", "2026-05", "2026-Q2" or "2026"; an unreadable date, or an
// unknown cadence, is its own key.
std::string computePeriodKey(std::string_view cadence, std::string_view date);

}  // namespace ledgora::recurring
