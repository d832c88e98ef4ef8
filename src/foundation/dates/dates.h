#pragma once
// Accounting dates (YYYY-MM-DD, held as noon UTC so whole-day arithmetic
// never slips a day) and UTC timestamps (YYYY-MM-DDTHH:MM:SSZ).
#include <chrono>
#include <string>
#include <string_view>

#include "base/error.h"

namespace ledgora::dates {

using Instant = std::chrono::sys_seconds;

// The local calendar day.
std::string Today();
// The calendar day of the given instant in the machine's local zone.
std::string LocalDay(std::chrono::system_clock::time_point t);

Result<Instant> ParseAccountingDate(std::string_view text);
std::string FormatAccountingDate(Instant t);

std::string NowTimestamp();
std::string FormatTimestamp(std::chrono::system_clock::time_point t);
Result<Instant> ParseTimestamp(std::string_view text);

Result<std::string> AddDays(std::string_view date, long long days);

// The date in the display format; unreadable input passes through.
std::string FormatDisplay(std::string_view date, std::string_view format);

}  // namespace ledgora::dates
