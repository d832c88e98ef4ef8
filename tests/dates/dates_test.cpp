/*
 * Pins the text forms that dates and timestamps may take: what the parsers accept, what they
 * refuse and with which message, and that formatting a parsed value gives back the same text. Day
 * arithmetic, display formats and the local day are checked on top of those parsers. One test
 * changes the TZ variable, which belongs to the whole process, and must put it back before it
 * ends.
 */
#include <cstdlib>
#include <random>

#include <gtest/gtest.h>

#include "dates/dates.h"

namespace ledgora::dates {
namespace {

using namespace std::chrono;

TEST(AccountingDateTest, StrictFormAndRealDaysOnly) {
  // Each refused form breaks one rule: 29 February exists in 2024 but not in 2025, and a one-digit
  // month or a leading space is not tolerated.
  const std::pair<const char*, bool> cases[] = {
      {"2026-07-04", true},   {"2024-02-29", true},  {"2025-02-29", false},
      {"2026-02-30", false},  {"2026-13-01", false}, {"2026-00-10", false},
      {"2026-1-05", false},   {"26-01-05", false},   {"2026-01-05T00:00:00Z", false},
      {" 2026-01-05", false}, {"2026/01/05", false}, {"", false},
      {"2026-01-00", false},  {"0000-01-01", true},
  };
  for (auto [text, ok] : cases) {
    auto parsed = ParseAccountingDate(text);
    EXPECT_EQ(parsed.has_value(), ok) << text;
    if (parsed) {
      EXPECT_EQ(FormatAccountingDate(*parsed), text);
      // The time since midnight is floored to whole hours, so this checks the hour and not the
      // minutes.
      EXPECT_EQ(floor<hours>(*parsed - floor<days>(*parsed)).count(), 12) << "held at noon UTC";
    } else {
      EXPECT_TRUE(parsed.error().message.starts_with("parse accounting date \"" +
                                                     std::string(text) + "\": "))
          << parsed.error().message;
    }
  }
}

TEST(TimestampTest, RoundTripsAndRejectsOtherForms) {
  auto t = ParseTimestamp("2026-03-29T01:30:59Z");
  ASSERT_TRUE(t);
  EXPECT_EQ(FormatTimestamp(*t), "2026-03-29T01:30:59Z");
  for (const char* bad : {"2026-03-29T01:30:59", "2026-03-29 01:30:59Z", "2026-03-29T24:00:00Z",
                          "2026-03-29T01:30:59.5Z", "2026-03-29T01:30:59+00:00",
                          // beyond what the system clock holds
                          "5153-05-20T09:00:00Z", "1000-01-01T00:00:00Z"}) {
    auto r = ParseTimestamp(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_TRUE(r.error().message.starts_with("parse timestamp \"")) << r.error().message;
  }
  auto now = NowTimestamp();
  EXPECT_TRUE(ParseTimestamp(now)) << now;
}

TEST(AddDaysTest, MovesByCalendarDaysOnly) {
  // 365 days from 2026-01-31 land on the same date a year later because no 29 February lies
  // between.
  const std::tuple<const char*, long long, const char*> cases[] = {
      {"2026-02-28", 1, "2026-03-01"},   {"2024-02-28", 1, "2024-02-29"},
      {"2026-03-29", 1, "2026-03-30"},   {"2026-01-01", -1, "2025-12-31"},
      {"2026-01-31", 365, "2027-01-31"}, {"2026-05-05", 0, "2026-05-05"},
  };
  for (auto [from, n, to] : cases) {
    auto r = AddDays(from, n);
    ASSERT_TRUE(r) << from;
    EXPECT_EQ(*r, to) << from << " + " << n;
  }
  auto bad = AddDays("2026-02-30", 1);
  ASSERT_FALSE(bad);
  // A bad start date comes back with the parser's own message, unchanged.
  EXPECT_EQ(bad.error().message, ParseAccountingDate("2026-02-30").error().message);
  // The next day would need a five-digit year, which the date form cannot hold.
  EXPECT_FALSE(AddDays("9999-12-31", 1));
}

TEST(FormatDisplayTest, RearrangesKnownFormatsAndPassesTheRestThrough) {
  EXPECT_EQ(FormatDisplay("2026-07-04", "DD/MM/YYYY"), "04/07/2026");
  EXPECT_EQ(FormatDisplay("2026-07-04", "MM/DD/YYYY"), "07/04/2026");
  EXPECT_EQ(FormatDisplay("2026-07-04", "YYYY-MM-DD"), "2026-07-04");
  // An unknown format gives the stored form back rather than an error.
  EXPECT_EQ(FormatDisplay("2026-07-04", "DD/MM/YY"), "2026-07-04");
  EXPECT_EQ(FormatDisplay("not a date", "DD/MM/YYYY"), "not a date");
}

TEST(TodayTest, IsTheLocalDayEvenWhenUtcDiffers) {
  const char* old = std::getenv("TZ");
  // Copied because setenv may invalidate the pointer; afterwards old only tells whether TZ was set
  // at all.
  std::string saved = old ? old : "";
  // 2026-01-01T23:30:00Z is already 2 January in Auckland and still
  // 1 January in Honolulu.
  auto instant = sys_days{2026y / January / 1} + 23h + 30min;
  // Auckland is 13 hours ahead in January, so 23:30 becomes 12:30 the next day; Honolulu is 10
  // behind, so it becomes 13:30 the same day.
  setenv("TZ", "Pacific/Auckland", 1);
  // The C library rereads TZ here, so every change of the variable is followed by this call.
  tzset();
  EXPECT_EQ(LocalDay(instant), "2026-01-02");
  setenv("TZ", "Pacific/Honolulu", 1);
  tzset();
  EXPECT_EQ(LocalDay(instant), "2026-01-01");
  EXPECT_EQ(FormatTimestamp(instant), "2026-01-01T23:30:00Z");
  if (old)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
  EXPECT_TRUE(ParseAccountingDate(Today()));
}

TEST(DateParsersTest, SurviveArbitraryBytes) {
  // A fixed seed makes a failing input come up again on the next run.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> len(0, 24), byte(0, 255), pick(0, 13);
  const std::string alphabet = "0123456789-TZ:";
  // Even rounds draw from the 14 characters that dates and timestamps use, odd rounds from all
  // byte values. Lengths up to 24 take in both the 10-character date and the 20-character
  // timestamp.
  for (int i = 0; i < 50000; ++i) {
    std::string s(len(rng), '\0');
    bool nearValid = i % 2 == 0;
    for (auto& c : s) c = nearValid ? alphabet[pick(rng)] : static_cast<char>(byte(rng));
    auto d = ParseAccountingDate(s);
    // Whatever the parser accepts must format back to the same bytes, so no second spelling of a
    // date can slip in.
    if (d) EXPECT_EQ(FormatAccountingDate(*d), s);
    auto t = ParseTimestamp(s);
    if (t) EXPECT_EQ(FormatTimestamp(*t), s);
    (void)FormatDisplay(s, "DD/MM/YYYY");
  }
}

}  // namespace
}  // namespace ledgora::dates
