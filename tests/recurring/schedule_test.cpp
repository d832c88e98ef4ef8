/*
 * Checks the date rules of recurring billing: which day a first run falls on, how each later run
 * follows from the previous one, and which period key a date gets. Tables of fixed cases pin down
 * known dates and error texts, and seeded random trials then check general properties over
 * centuries of dates. The helpers turn calendar days into the text the schedule functions take and
 * back again. runs() chains computeFirstRun and advance, so both the tables and the random trials
 * test the two functions together.
 */
#include <chrono>
#include <random>
#include <set>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "recurring/schedule.h"

namespace ledgora::recurring {
namespace {

using namespace std::chrono;
using Opt = std::optional<int64_t>;

// Zero padding gives each part a fixed width, so comparing two of these texts as strings also
// orders them by date. The random test relies on that.
std::string dayText(sys_days d) {
  year_month_day ymd{d};
  return fmt::format("{:04d}-{:02d}-{:02d}", static_cast<int>(ymd.year()),
                     static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
}
// Reads fixed positions and checks nothing, so it suits only well-formed YYYY-MM-DD text.
sys_days parse(const std::string& s) {
  int y = std::stoi(s.substr(0, 4));
  unsigned m = std::stoul(s.substr(5, 2)), d = std::stoul(s.substr(8, 2));
  return sys_days{year{y} / month{m} / day{d}};
}

// With dowFor, this passes just the anchor the cadence uses and leaves the other empty, so a
// function that read the wrong one would fail.
Opt domFor(std::string_view cadence, int anchor) {
  return cadence == kWeekly ? Opt{} : Opt{anchor};
}
Opt dowFor(std::string_view cadence, int anchor) {
  return cadence == kWeekly ? Opt{anchor} : Opt{};
}

// A first run followed by the runs advance gives.
std::vector<std::string> runs(const std::string& start, std::string_view cadence, int anchor,
                              int count) {
  std::vector<std::string> out;
  auto d = computeFirstRun(start, cadence, domFor(cadence, anchor), dowFor(cadence, anchor));
  EXPECT_TRUE(d) << d.error().message;
  out.push_back(*d);
  while (static_cast<int>(out.size()) < count) {
    // Each step starts from the previous result, which may already be clamped. The anchor is
    // passed again each time, so 2026-02-28 with anchor 31 must lead to 2026-03-31 and not stay on
    // the 28th.
    auto n = advance(out.back(), cadence, domFor(cadence, anchor), dowFor(cadence, anchor));
    EXPECT_TRUE(n) << n.error().message;
    out.push_back(*n);
  }
  return out;
}

TEST(ScheduleTest, RunsClampToShortMonthsAndComeBackToTheAnchor) {
  struct Case {
    std::string start;
    std::string_view cadence;
    int anchor;
    std::vector<std::string> expected;
  };
  // A start that falls on the anchor is itself the first run: 2026-05-07 is a Thursday, so weekly
  // anchor 4 gives that day and anchor 1 gives Monday 2026-05-11. Clamping counts as well: from
  // 2026-02-28 with anchor 31 the first run is the same day, since February has no later one. A
  // start past the anchor moves to the next month, so 2026-05-20 with anchor 15 gives 2026-06-15.
  const Case cases[] = {
      {"2026-01-15", kMonthly, 31, {"2026-01-31", "2026-02-28", "2026-03-31", "2026-04-30"}},
      {"2024-02-01", kMonthly, 31, {"2024-02-29", "2024-03-31"}},
      {"2026-05-20", kMonthly, 15, {"2026-06-15"}},
      {"2026-01-31", kMonthly, 30, {"2026-02-28", "2026-03-30"}},
      {"2026-02-28", kMonthly, 31, {"2026-02-28", "2026-03-31"}},
      {"2026-05-20", kQuarterly, 1, {"2026-06-01", "2026-09-01", "2026-12-01", "2027-03-01"}},
      {"2026-03-05", kYearly, 10, {"2026-03-10", "2027-03-10"}},
      {"2024-02-29",
       kYearly,
       29,
       {"2024-02-29", "2025-02-28", "2026-02-28", "2027-02-28", "2028-02-29"}},
      {"2026-11-30", kQuarterly, 31, {"2026-11-30", "2027-02-28", "2027-05-31"}},
      {"2026-12-15", kMonthly, 1, {"2027-01-01", "2027-02-01"}},
      {"2026-05-07", kWeekly, 1, {"2026-05-11", "2026-05-18"}},
      {"2026-05-07", kWeekly, 4, {"2026-05-07", "2026-05-14"}},
      {"2026-12-29", kWeekly, 0, {"2027-01-03", "2027-01-10"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{} {} anchor {}", c.start, c.cadence, c.anchor));
    EXPECT_EQ(runs(c.start, c.cadence, c.anchor, static_cast<int>(c.expected.size())), c.expected);
  }
}

TEST(ScheduleTest, WeeklyRunAfterAnAnchorEditFallsOnTheNewWeekday) {
  // 2026-05-11 is a Monday. Anchor 3 is the Wednesday two days later, the unchanged anchor 1 moves
  // a full week instead of returning the same day, and anchor 0 is the Sunday that ends the week.
  EXPECT_EQ(*advance("2026-05-11", kWeekly, std::nullopt, 3), "2026-05-13");
  EXPECT_EQ(*advance("2026-05-11", kWeekly, std::nullopt, 1), "2026-05-18");
  EXPECT_EQ(*advance("2026-05-11", kWeekly, std::nullopt, 0), "2026-05-17");
}

TEST(ScheduleTest, PeriodKeysFollowIsoWeeksQuartersAndYears) {
  struct Case {
    std::string date;
    std::string weekly, monthly, quarterly, yearly;
  };
  // An ISO week belongs to the year that holds its Thursday, so the weekly key can name another
  // year than the date does. Friday 2027-01-01 shares its week with Thursday 2026-12-31 and gets
  // 2026-W53, while Monday 2024-12-30 leads to Thursday 2025-01-02 and gets 2025-W01. Text that is
  // not a date comes back unchanged.
  const Case cases[] = {
      {"2026-05-11", "2026-W20", "2026-05", "2026-Q2", "2026"},
      {"2026-12-31", "2026-W53", "2026-12", "2026-Q4", "2026"},
      {"2027-01-01", "2026-W53", "2027-01", "2027-Q1", "2027"},
      {"2027-01-03", "2026-W53", "2027-01", "2027-Q1", "2027"},
      {"2027-01-04", "2027-W01", "2027-01", "2027-Q1", "2027"},
      {"2024-12-30", "2025-W01", "2024-12", "2024-Q4", "2024"},
      {"2021-01-03", "2020-W53", "2021-01", "2021-Q1", "2021"},
      {"2026-09-30", "2026-W40", "2026-09", "2026-Q3", "2026"},
      {"2026-13-01", "2026-13-01", "2026-13-01", "2026-13-01", "2026-13-01"},
      {"", "", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date);
    EXPECT_EQ(computePeriodKey(kWeekly, c.date), c.weekly);
    EXPECT_EQ(computePeriodKey(kMonthly, c.date), c.monthly);
    EXPECT_EQ(computePeriodKey(kQuarterly, c.date), c.quarterly);
    EXPECT_EQ(computePeriodKey(kYearly, c.date), c.yearly);
    // Cadence names are case-sensitive, and an unknown one also gives the date back as its key.
    EXPECT_EQ(computePeriodKey("Monthly", c.date), c.date);
  }
}

TEST(ScheduleTest, MissingOrOutOfRangeAnchorsNameTheRepair) {
  const std::string week =
      "this template bills weekly but has no valid day of the week — reopen it and choose one";
  auto month = [](std::string_view c) {
    return fmt::format(
        "this template bills {} but has no valid day of the month — reopen it and choose one", c);
  };
  struct Case {
    std::string cadence;
    Opt dom, dow;
    std::string error;  // empty: valid
  };
  // The anchor of the other kind never helps: weekly with day of month 5 and weekday 7 is still
  // refused. Weekdays run from 0 to 6 and days of the month from 1 to 31.
  const Case cases[] = {
      {"weekly", std::nullopt, std::nullopt, week},
      {"weekly", 5, 7, week},
      {"weekly", 5, -1, week},
      {"weekly", std::nullopt, 6, ""},
      {"monthly", 0, 1, month("monthly")},
      {"quarterly", 32, 1, month("quarterly")},
      {"yearly", std::nullopt, 1, month("yearly")},
      {"yearly", 31, std::nullopt, ""},
      {"daily", 1, 1, "invalid cadence \"daily\""},
      {"Monthly", 1, 1, "invalid cadence \"Monthly\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cadence);
    // Both functions must check anchors alike, so each case runs through the two of them.
    for (auto r : {computeFirstRun("2026-01-01", c.cadence, c.dom, c.dow),
                   advance("2026-01-01", c.cadence, c.dom, c.dow)}) {
      if (c.error.empty()) {
        EXPECT_TRUE(r) << r.error().message;
      } else {
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message, c.error);
      }
    }
  }
  auto bad = advance("2026-02-30", kMonthly, 1, std::nullopt);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "parse accounting date \"2026-02-30\": day out of range");
}

// The number of the period a monthly, quarterly or yearly key names, so
// that neighbouring periods differ by one.
int periodIndex(std::string_view cadence, const std::string& key) {
  // For example, 2026-12 gives 2026 * 12 + 11 = 24323 and 2027-01 gives 24324, so the step over a
  // new year is still one. Quarter keys carry a Q, which puts their digit at position 6.
  int y = std::stoi(key.substr(0, 4));
  if (cadence == kMonthly) return y * 12 + std::stoi(key.substr(5, 2)) - 1;
  if (cadence == kQuarterly) return y * 4 + std::stoi(key.substr(6, 1)) - 1;
  return y;
}

TEST(ScheduleTest, RandomSchedulesKeepTheirAnchorAndBillEachPeriodOnce) {
  std::mt19937 rng(20260511);  // fixed: a failure replays
  const std::string_view cadences[] = {kWeekly, kMonthly, kQuarterly, kYearly};
  const sys_days from = sys_days{year{1970} / 1 / 1}, to = sys_days{year{2400} / 12 / 31};
  // Both ends of the distribution are included, so the last possible start is the final day of the
  // year 2400.
  std::uniform_int_distribution<int> pickDay(0, (to - from).count());
  for (int trial = 0; trial < 3000; ++trial) {
    const auto cadence = cadences[trial % 4];
    // Weekly anchors are drawn from 0 to 6, the others from 1 to 31, so the short-month clamp
    // comes up often.
    const int anchor =
        cadence == kWeekly ? static_cast<int>(rng() % 7) : 1 + static_cast<int>(rng() % 31);
    const auto start = dayText(from + days{pickDay(rng)});
    SCOPED_TRACE(fmt::format("{} anchor {} start {}", cadence, anchor, start));
    auto all = runs(start, cadence, anchor, 30);
    ASSERT_GE(all.front(), start);
    // A first run that is not weekly falls in the start month or the one after. The widest such
    // span, July 1 to August 31, is 61 days, hence the limit of 62.
    ASSERT_LT(parse(all.front()) - parse(start), days{cadence == kWeekly ? 7 : 62});
    std::set<std::string> keys;
    for (size_t i = 0; i < all.size(); ++i) {
      const auto d = parse(all[i]);
      const year_month_day ymd{d};
      if (cadence == kWeekly) {
        ASSERT_EQ(weekday{d}.c_encoding(), static_cast<unsigned>(anchor)) << all[i];
      } else {
        auto last = static_cast<unsigned>(
            year_month_day_last{ymd.year(), month_day_last{ymd.month()}}.day());
        // The day is the anchor or the last day of the month, whichever is smaller. This is
        // checked on all 30 runs, so a clamp that stuck after February would show.
        ASSERT_EQ(static_cast<unsigned>(ymd.day()), std::min<unsigned>(anchor, last)) << all[i];
      }
      const auto key = computePeriodKey(cadence, all[i]);
      // insert reports false for a key already in the set, which would mean a period billed twice.
      ASSERT_TRUE(keys.insert(key).second) << "two runs in period " << key;
      if (i == 0) continue;
      ASSERT_GT(all[i], all[i - 1]);
      if (cadence == kWeekly) {
        ASSERT_EQ(d - parse(all[i - 1]), days{7});
      } else {
        // Distinct keys alone would not reveal a gap, so the period numbers of neighbouring runs
        // must differ by exactly one.
        ASSERT_EQ(periodIndex(cadence, key),
                  periodIndex(cadence, computePeriodKey(cadence, all[i - 1])) + 1)
            << "a period was skipped before " << all[i];
      }
    }
  }
}

TEST(ScheduleTest, EveryDayOfAPeriodSharesItsKeyAndTheNextPeriodDoesNot) {
  std::mt19937 rng(7);
  const sys_days from = sys_days{year{1990} / 1 / 1};
  for (int trial = 0; trial < 2000; ++trial) {
    const sys_days d = from + days{static_cast<int>(rng() % 150000)};
    // Monday to Sunday, worked out without the key function.
    const sys_days monday = d - (weekday{d} - Monday);
    const auto weekKey = computePeriodKey(kWeekly, dayText(monday));
    for (int k = 0; k < 7; ++k)
      ASSERT_EQ(computePeriodKey(kWeekly, dayText(monday + days{k})), weekKey);
    // The days just outside the week, the Sunday before and the Monday after, must get other keys.
    // Together with the loop this fixes both edges of the week.
    ASSERT_NE(computePeriodKey(kWeekly, dayText(monday - days{1})), weekKey);
    ASSERT_NE(computePeriodKey(kWeekly, dayText(monday + days{7})), weekKey);

    const year_month_day ymd{d};
    // Integer division rounds the month down to the start of its quarter: May gives (5 - 1) / 3 *
    // 3 + 1 = 4, so April 1.
    const sys_days quarterStart{ymd.year() /
                                month{(static_cast<unsigned>(ymd.month()) - 1) / 3 * 3 + 1} / 1};
    const sys_days monthStart{ymd.year() / ymd.month() / 1};
    const sys_days yearStart{ymd.year() / 1 / 1};
    for (auto [cadence, first] :
         {std::pair{kMonthly, monthStart}, std::pair{kQuarterly, quarterStart},
          std::pair{kYearly, yearStart}}) {
      ASSERT_EQ(computePeriodKey(cadence, dayText(d)), computePeriodKey(cadence, dayText(first)));
      // The day before the first of a period belongs to the previous one, so its key must change
      // there.
      ASSERT_NE(computePeriodKey(cadence, dayText(first - days{1})),
                computePeriodKey(cadence, dayText(first)));
    }
  }
}

TEST(ScheduleTest, AWeeklyAnchorEditSharesAKeyOnlyWithinTheSameIsoWeek) {
  std::mt19937 rng(11);
  const sys_days base = sys_days{year{2020} / 1 / 6};  // a Monday
  for (int trial = 0; trial < 500; ++trial) {
    const int oldAnchor = static_cast<int>(rng() % 7), newAnchor = static_cast<int>(rng() % 7);
    // The weekday difference is 0 to 6 days, so the run lands on the old anchor within a week that
    // starts on Monday. Old anchor 0 adds six days and gives the Sunday.
    const sys_days run = base + days{static_cast<int>(rng() % 3000) * 7} +
                         (weekday{static_cast<unsigned>(oldAnchor)} - Monday);
    auto next = advance(dayText(run), kWeekly, std::nullopt, newAnchor);
    ASSERT_TRUE(next);
    const auto gap = parse(*next) - run;
    // The next run is later than the old one but at most a week away. An unchanged anchor gives
    // the full seven days.
    ASSERT_GE(gap, days{1});
    ASSERT_LE(gap, days{7});
    // ISO weekday: Monday 1 … Sunday 7; a later weekday stays in the week.
    const bool sameWeek = weekday{static_cast<unsigned>(newAnchor)}.iso_encoding() >
                          weekday{static_cast<unsigned>(oldAnchor)}.iso_encoding();
    // Moving from Monday to Wednesday stays in the week and repeats its key. Moving from Wednesday
    // to Monday, or keeping the same day, lands in the next week. Sunday is last in ISO order, so
    // from there no new anchor stays in the week.
    ASSERT_EQ(computePeriodKey(kWeekly, *next) == computePeriodKey(kWeekly, dayText(run)), sameWeek)
        << dayText(run) << " -> " << *next;
  }
}

}  // namespace
}  // namespace ledgora::recurring
