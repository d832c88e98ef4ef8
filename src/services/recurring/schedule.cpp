/*
 * Does the calendar arithmetic for recurring runs: dates come in as text, are worked on as chrono
 * days and go out as text again. computeFirstRun places a schedule and advance steps it, and both
 * get the billing day from anchors, which rejects unusable settings. computePeriodKey reduces a
 * date to the period it belongs to. Nothing is kept between calls.
 */
#include "recurring/schedule.h"

#include <fmt/format.h>

#include "base/text.h"
#include "dates/dates.h"

namespace ledgora::recurring {
namespace {

using namespace std::chrono;

Result<year_month_day> parseDay(std::string_view text) {
  auto instant = TRY(dates::ParseAccountingDate(text));
  return year_month_day{floor<days>(instant)};
}

std::string formatDay(year_month_day ymd) {
  // Noon leaves twelve hours on either side before the instant would fall on another date.
  return dates::FormatAccountingDate(dates::Instant{sys_days{ymd}.time_since_epoch() + hours{12}});
}

// Whole months after the date's month, on the anchor day.
year_month_day monthsLater(year_month_day date, int count, int anchor) {
  // Steps by year and month only, so 31 January plus one month is February and not an invalid
  // date; the day is put back afterwards, clamped.
  year_month first = year_month{date.year(), date.month()} + months{count};
  return safeDayOfMonth(first / day{1}, anchor);
}

int monthStep(std::string_view cadence) {
  // Unknown words would fall through to 1, but advance calls anchors first, which refuses them.
  if (cadence == kQuarterly) return 3;
  if (cadence == kYearly) return 12;
  return 1;
}

}  // namespace

Result<int> anchors(std::string_view cadence, std::optional<int64_t> dayOfMonth,
                    std::optional<int64_t> dayOfWeek) {
  if (cadence == kWeekly) {
    if (!dayOfWeek || *dayOfWeek < 0 || *dayOfWeek > 6) {
      return Fail(
          "this template bills weekly but has no valid day of the week — reopen it and choose one",
          ErrorKind::Invalid);
    }
    return static_cast<int>(*dayOfWeek);
  }
  if (cadence == kMonthly || cadence == kQuarterly || cadence == kYearly) {
    if (!dayOfMonth || *dayOfMonth < 1 || *dayOfMonth > 31) {
      return Fail(fmt::format("this template bills {} but has no valid day of the month — reopen "
                              "it and choose one",
                              cadence),
                  ErrorKind::Invalid);
    }
    return static_cast<int>(*dayOfMonth);
  }
  return Fail(fmt::format("invalid cadence {}", text::Quote(cadence)), ErrorKind::Invalid);
}

year_month_day safeDayOfMonth(year_month_day date, int anchor) {
  // Anchor 31 in February 2026 gives the 28th, while anchor 15 stays the 15th. The anchor must
  // already be within 1 to 31.
  auto last = year_month_day_last{date.year(), month_day_last{date.month()}}.day();
  auto wanted = day{static_cast<unsigned>(anchor)};
  return year_month_day{date.year(), date.month(), wanted < last ? wanted : last};
}

Result<std::string> computeFirstRun(std::string_view start, std::string_view cadence,
                                    std::optional<int64_t> dayOfMonth,
                                    std::optional<int64_t> dayOfWeek) {
  auto from = TRY(parseDay(start));
  int anchor = TRY(anchors(cadence, dayOfMonth, dayOfWeek));
  if (cadence == kWeekly) {
    sys_days d{from};
    // Weekday subtraction gives 0 to 6 days, so a start on the anchor day is kept. From Wednesday
    // 2026-05-06 to Monday it gives 5, hence 2026-05-11.
    return formatDay(d + (weekday{static_cast<unsigned>(anchor)} - weekday{d}));
  }
  auto candidate = monthsLater(from, 0, anchor);
  // A start of 2026-05-20 with anchor 15 first gives 2026-05-15, which is too early, so the run
  // becomes 2026-06-15.
  if (sys_days{candidate} < sys_days{from}) candidate = monthsLater(from, 1, anchor);
  return formatDay(candidate);
}

Result<std::string> advance(std::string_view runDate, std::string_view cadence,
                            std::optional<int64_t> dayOfMonth, std::optional<int64_t> dayOfWeek) {
  auto run = TRY(parseDay(runDate));
  int anchor = TRY(anchors(cadence, dayOfMonth, dayOfWeek));
  if (cadence == kWeekly) {
    sys_days d{run};
    // Counting from the day after makes a run on its anchor day move a full week: Monday
    // 2026-05-11 leads to 2026-05-18, not to itself.
    auto ahead = weekday{static_cast<unsigned>(anchor)} - weekday{d + days{1}};
    return formatDay(d + days{1} + ahead);
  }
  return formatDay(monthsLater(run, monthStep(cadence), anchor));
}

Result<std::string> yearBefore(std::string_view date) {
  auto d = TRY(parseDay(date));
  // Going through the first of the month keeps the date valid while the year changes: 2028-02-29
  // becomes 2027-02-28.
  return formatDay(safeDayOfMonth(d.year() / d.month() / day{1} - years{1},
                                  static_cast<int>(unsigned{d.day()})));
}

std::string computePeriodKey(std::string_view cadence, std::string_view date) {
  auto parsed = parseDay(date);
  if (!parsed) return std::string(date);
  const auto ymd = *parsed;
  const int y = static_cast<int>(ymd.year());
  const unsigned m = static_cast<unsigned>(ymd.month());
  if (cadence == kWeekly) {
    // The ISO week belongs to the year that holds its Thursday.
    sys_days d{ymd};
    // Monday counts as 1 and Sunday as 7, so this lands on the Thursday of the same week. Friday
    // 2027-01-01 goes back to 2026-12-31, 364 days into 2026, which gives "2026-W53".
    sys_days thursday = d + days{4 - static_cast<int>(weekday{d}.iso_encoding())};
    year isoYear = year_month_day{thursday}.year();
    auto week = (thursday - sys_days{isoYear / January / 1}).count() / 7 + 1;
    return fmt::format("{:04d}-W{:02d}", static_cast<int>(isoYear), week);
  }
  if (cadence == kMonthly) return fmt::format("{:04d}-{:02d}", y, m);
  if (cadence == kQuarterly) return fmt::format("{:04d}-Q{}", y, (m - 1) / 3 + 1);
  if (cadence == kYearly) return fmt::format("{:04d}", y);
  return std::string(date);
}

}  // namespace ledgora::recurring
