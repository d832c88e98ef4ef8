/*
 * Turns calendar days and UTC clock readings into fixed-width text and back, reading digits at
 * fixed positions. Both text readers share one strict day parser; an accounting day then becomes
 * an instant at noon UTC, which AddDays and FormatDisplay floor back to a calendar day. The
 * machine's zone enters through LocalDay alone, and the rest counts in UTC. Bad input comes back
 * as an error that quotes the text, except in FormatDisplay, which returns the text itself.
 */
#include "dates/dates.h"

#include <ctime>

#include <fmt/format.h>

#include "base/text.h"

namespace ledgora::dates {
namespace {

using namespace std::chrono;

// Reads exactly `width` ASCII digits at s[pos].
bool digits(std::string_view s, size_t pos, size_t width, int& out) {
  out = 0;
  // The bounds test sits inside the loop, so a field running past the end fails instead of reading
  // beyond the view.
  for (size_t i = pos; i < pos + width; ++i) {
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

// The cause mirrors what went wrong, for the wrapped message.
Result<year_month_day> parseDay(std::string_view s) {
  int y, m, d;
  // The size test must come first, because s[4] and s[7] are read unchecked. Text after the tenth
  // character is left to the callers: one refuses it, the other expects a time there.
  if (s.size() < 10 || !digits(s, 0, 4, y) || s[4] != '-' || !digits(s, 5, 2, m) || s[7] != '-' ||
      !digits(s, 8, 2, d)) {
    return Fail("expected YYYY-MM-DD");
  }
  if (m < 1 || m > 12) return Fail("month out of range");
  year_month_day ymd{year{y}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}};
  // ok() knows month lengths and leap years: 2023-02-29 stops here, 2024-02-29 passes.
  if (!ymd.ok()) return Fail("day out of range");
  return ymd;
}

std::string formatDay(year_month_day ymd) {
  return fmt::format("{:04d}-{:02d}-{:02d}", static_cast<int>(ymd.year()),
                     static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
}

}  // namespace

std::string LocalDay(system_clock::time_point t) {
  std::time_t secs = system_clock::to_time_t(t);
  std::tm local{};
  localtime_r(&secs, &local);
  // tm_year counts from 1900 and tm_mon from zero, so 124 and 1 print as 2024-02.
  return fmt::format("{:04d}-{:02d}-{:02d}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

std::string Today() {
  return LocalDay(system_clock::now());
}

Result<Instant> ParseAccountingDate(std::string_view text) {
  auto ymd = parseDay(text);
  if (ymd && text.size() != 10) ymd = Fail("extra text after the date");
  if (!ymd) {
    return Fail(
        fmt::format("parse accounting date {}: {}", text::Quote(text), ymd.error().message));
  }
  return Instant{sys_days{*ymd}.time_since_epoch() + hours{12}};
}

std::string FormatAccountingDate(Instant t) {
  // Flooring matters before 1970: noon on 1969-12-31 is half a day below zero and floors to day
  // -1, where truncation would give 1970-01-01.
  return formatDay(year_month_day{floor<days>(t)});
}

std::string FormatTimestamp(system_clock::time_point t) {
  auto secs = floor<seconds>(t);
  auto day = floor<days>(secs);
  hh_mm_ss hms{secs - day};
  return fmt::format("{}T{:02d}:{:02d}:{:02d}Z", formatDay(year_month_day{day}),
                     hms.hours().count(), hms.minutes().count(), hms.seconds().count());
}

std::string NowTimestamp() {
  return FormatTimestamp(system_clock::now());
}

Result<Instant> ParseTimestamp(std::string_view text) {
  auto fail = [&](std::string_view cause) {
    return Fail(fmt::format("parse timestamp {}: {}", text::Quote(text), cause));
  };
  auto ymd = parseDay(text);
  if (!ymd) return fail(ymd.error().message);
  int h, m, s;
  if (text.size() != 20 || text[10] != 'T' || !digits(text, 11, 2, h) || text[13] != ':' ||
      !digits(text, 14, 2, m) || text[16] != ':' || !digits(text, 17, 2, s) || text[19] != 'Z') {
    return fail("expected YYYY-MM-DDTHH:MM:SSZ");
  }
  // A leap second written as :60 is refused.
  if (h > 23 || m > 59 || s > 59) return fail("time out of range");
  Instant at{sys_days{*ymd}.time_since_epoch() + hours{h} + minutes{m} + seconds{s}};
  // A timestamp is a clock reading: one the clock cannot hold would
  // overflow wherever it meets the clock.
  if (at < floor<seconds>(system_clock::time_point::min()) ||
      at > floor<seconds>(system_clock::time_point::max())) {
    return fail("year out of range");
  }
  return at;
}

Result<std::string> AddDays(std::string_view date, long long count) {
  auto t = TRY(ParseAccountingDate(date));
  // Beyond this the year leaves the four-digit form.
  if (count > 3'000'000 || count < -3'000'000) {
    return Fail(fmt::format("add {} days to {}: out of range", count, date));
  }
  // Three million days are about 8,200 years, so from a four-digit year the sum still fits
  // chrono's year type and the test below sees the true year.
  auto moved = year_month_day{floor<days>(t) + days{count}};
  if (static_cast<int>(moved.year()) < 0 || static_cast<int>(moved.year()) > 9999) {
    return Fail(fmt::format("add {} days to {}: out of range", count, date));
  }
  return formatDay(moved);
}

std::string FormatDisplay(std::string_view date, std::string_view format) {
  auto t = ParseAccountingDate(date);
  if (!t || format.size() != 10) return std::string(date);
  year_month_day ymd{floor<days>(*t)};
  int y = static_cast<int>(ymd.year());
  unsigned m = static_cast<unsigned>(ymd.month()), d = static_cast<unsigned>(ymd.day());
  if (format == "DD/MM/YYYY") return fmt::format("{:02d}/{:02d}/{:04d}", d, m, y);
  if (format == "MM/DD/YYYY") return fmt::format("{:02d}/{:02d}/{:04d}", m, d, y);
  // A format other than the two above, YYYY-MM-DD included, leaves the date as stored.
  return std::string(date);
}

}  // namespace ledgora::dates
