// Catch-ups that reach back more than a year wait for the user's choice,
// on real database files.
#include <algorithm>
#include <fstream>
#include <sstream>

#include "logging/logging.h"
#include "recurring_fixture.h"

namespace ledgora::recurring {
namespace {

using json::Json;

// Adds helpers for templates that fall far behind. The catch-up mark starts empty, turns to
// "waiting" when a pass finds too long a gap, and is cleared or becomes "all" once the user
// chooses.
class CatchUpTest : public testing::RecurringTest {
 protected:
  // A failure is recorded and an empty result returned, so callers can read the fields without a
  // check of their own.
  GenerateDueResult generate() {
    auto r = svc.GenerateDue();
    EXPECT_TRUE(r) << r.error().message;
    return r ? *r : GenerateDueResult{};
  }
  // Monthly on the 1st since 2000, sent as soon as made.
  int64_t longAgo() {
    auto in = input();
    in.startDate = "2000-01-01";
    in.autoSend = true;
    return create(in).tmpl.id;
  }
  std::string state(int64_t id) {
    auto t = svc.Get(id)->tmpl;
    return t.nextRunDate + "|" + t.lastRunDate.value_or("NULL") + "|" + t.catchUp.value_or("NULL");
  }
};

TEST_F(CatchUpTest, OnlyACatchUpReachingBackMoreThanAYearWaits) {
  // Both ends count: monthly from 2025-05-20 to 2026-05-20 is 13 runs, and 2025-05-21 is 52 weeks
  // back, which makes 53. In the leap-day row the runs are 2027-02-28 and 2028-02-28.
  struct Case {
    std::string today, cadence;
    int anchor;
    std::string start;
    size_t billed;  // 0 when it waits
  } cases[] = {
      {"2026-05-20", "monthly", 20, "2025-05-20", 13},  // back after exactly a year: billed unasked
      {"2026-05-20", "monthly", 19, "2025-05-19", 0},   // a day more: asked
      {"2026-05-20", "weekly", 3, "2025-05-21", 53},
      {"2026-05-20", "weekly", 2, "2025-05-13", 0},
      {"2026-05-20", "yearly", 1, "2000-01-01", 0},  // a start typed decades back
      {"2026-05-20", "quarterly", 1, "1970-01-01", 0},
      {"2028-02-29", "yearly", 28, "2027-02-28", 2},  // a leap day looks back to the 28th
      {"2028-02-29", "yearly", 27, "2027-02-27", 0},
  };
  for (const auto& c : cases) {
    today = c.today;
    auto in = input();
    in.cadence = c.cadence;
    // One anchor is set and the other cleared, because input() brings a day of the month that a
    // weekly template has no use for.
    in.dayOfMonth = c.cadence == "weekly" ? std::nullopt : std::optional<int64_t>(c.anchor);
    in.dayOfWeek = c.cadence == "weekly" ? std::optional<int64_t>(c.anchor) : std::nullopt;
    in.startDate = c.start;
    const auto id = create(in).tmpl.id;
    auto r = generate();
    SCOPED_TRACE(c.cadence + " from " + c.start + " on " + c.today);
    EXPECT_EQ(r.created.size(), c.billed);
    EXPECT_EQ(svc.Get(id)->tmpl.catchUp,
              c.billed ? std::nullopt : std::optional<std::string>("waiting"));
    EXPECT_EQ(r.awaitingDecision, c.billed ? 0 : 1);
    // A waiting template left behind would be counted in awaitingDecision for the next row.
    ASSERT_TRUE(svc.Delete(id));
  }
}

TEST_F(CatchUpTest, AWaitingTemplateBillsAndSendsNothingAcrossPassesAndReopeningAndSaysSoOnce) {
  auto logs = logging::Setup(dir / "logdata");
  ASSERT_TRUE(logs) << logs.error().message;
  const auto id = longAgo();
  for (int pass = 0; pass < 3; ++pass) {
    auto r = generate();
    EXPECT_TRUE(r.created.empty());
    EXPECT_EQ(r.awaitingDecision, 1);
  }
  // Reopening yields a new database handle, so the service and the activity log are pointed at it.
  // The mark must then come from the file, not from memory.
  Reopen();
  svc.db = database;
  activityLog = activity::Service{database};
  // A month on, another run has fallen due, and still nothing is billed.
  today = "2026-06-20";
  EXPECT_TRUE(generate().created.empty());
  // The log is closed before it is read, so its last lines are in the file.
  logs->close();

  EXPECT_EQ(count("SELECT COUNT(*) FROM invoices"), 0);
  EXPECT_EQ(state(id), "2000-01-01|NULL|waiting");
  auto entries = log();
  // Entries come newest first. Four passes over the same gap add a single one.
  ASSERT_EQ(entries.size(), 2u);  // create, then the hold
  EXPECT_EQ(entries[0].summary,
            "Recurring template \"Retainer\" waits for a decision: runs missed since 2000-01-01 "
            "were not billed");
  EXPECT_EQ(Json::parse(*entries[0].after)["catchUp"], "waiting");
  std::ifstream file(logs->logPath);
  std::stringstream content;
  content << file.rdbuf();
  auto line = fmt::format(
      " level=WARN msg=\"recurring: catch-up reaches back more than a year — waiting for the user "
      "to choose\" template={} name=Retainer nextRun=2000-01-01\n",
      id);
  auto at = content.str().find(line);
  EXPECT_NE(at, std::string::npos) << content.str();
  // Searching again from just past the first hit proves there is no second line.
  EXPECT_EQ(content.str().find(line, at + 1), std::string::npos) << "logged once";
}

TEST_F(CatchUpTest, TheUsersChoiceBillsEveryMissedPeriodOnlyTheLatestOrNone) {
  // From January 2000 to May 2026 there are 26 × 12 + 5 = 317 monthly runs. "latest" skips 316 and
  // bills May, while "skip" bills none and so leaves the last run empty.
  struct Case {
    std::string choice;
    size_t billed;
    std::string state, firstIssue, summary;
  } cases[] = {
      {"all", 317, "2026-06-01|2026-05-01|NULL", "2000-01-01",
       "Recurring template \"Retainer\": billing all 317 missed runs since 2000-01-01"},
      {"latest", 1, "2026-06-01|2026-05-01|NULL", "2026-05-01",
       "Recurring template \"Retainer\": skipped 316 missed runs, billing only the one of "
       "2026-05-01"},
      {"skip", 0, "2026-06-01|NULL|NULL", "",
       "Recurring template \"Retainer\": skipped 317 missed runs, next run 2026-06-01"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.choice);
    const auto id = longAgo();
    // This pass puts the template into waiting; ResolveCatchUp refuses one that is not.
    generate();
    auto r = svc.ResolveCatchUp(id, c.choice);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->created.size(), c.billed);
    EXPECT_EQ(r->tmpl.catchUp, std::nullopt);
    EXPECT_EQ(state(id), c.state);
    // The row holds the earliest issue date, distinct periods, invoices and sent invoices. The
    // last three must be equal, or a period was billed twice or left unsent. With no rows MIN and
    // SUM give NULL, hence "NULL|0|0|NULL" for "skip".
    auto issued =
        rows(fmt::format("SELECT MIN(i.issue_date), COUNT(DISTINCT r.period_key), COUNT(*), "
                         "SUM(i.status = 'sent') FROM invoices i JOIN recurring_runs r "
                         "ON r.invoice_id = i.id WHERE r.template_id = {}",
                         id),
             4);
    EXPECT_EQ(issued[0],
              c.billed ? fmt::format("{}|{}|{}|{}", c.firstIssue, c.billed, c.billed, c.billed)
                       : "NULL|0|0|NULL")
        << "one invoice per period";
    auto summaries = log();
    // The summary is searched for, not taken by position, because generated invoices write entries
    // of their own.
    EXPECT_EQ(std::count_if(summaries.begin(), summaries.end(),
                            [&](const activity::Entry& e) { return e.summary == c.summary; }),
              1);
    EXPECT_TRUE(generate().created.empty()) << "nothing is left over or billed twice";
    expectError(svc.ResolveCatchUp(id, c.choice),
                "this template is not waiting for a catch-up decision");
    ASSERT_TRUE(svc.Delete(id));
  }
}

TEST_F(CatchUpTest, BillingEverythingStaysBoundedPerCallAndEndsWithinTheYear) {
  auto in = input();
  in.cadence = "weekly";
  in.dayOfWeek = 3;  // 2026-05-20 is a Wednesday
  // Counting today, 499 weeks back makes 500 weekly runs.
  in.startDate = *dates::AddDays(today, -7 * 499);
  const auto id = create(in).tmpl.id;
  EXPECT_TRUE(generate().created.empty());
  auto chose = svc.ResolveCatchUp(id, "all");
  ASSERT_TRUE(chose) << chose.error().message;
  // One call stops at 400 invoices. The next run is then 99 weeks back, still over a year, so the
  // answer "all" is kept and the next pass goes on without asking again.
  EXPECT_EQ(chose->created.size(), 400u);
  EXPECT_EQ(chose->tmpl.catchUp, "all") << "still more than a year behind";
  // An ordinary pass bills the remaining 100 and, having caught up, clears the mark.
  EXPECT_EQ(generate().created.size(), 100u);
  EXPECT_EQ(state(id), "2026-05-27|2026-05-20|NULL");
  EXPECT_EQ(count("SELECT COUNT(DISTINCT period_key) FROM recurring_runs"), 500);
}

TEST_F(CatchUpTest, AnEditThatMovesTheScheduleDropsTheQuestionAndABadChoiceIsRefused) {
  const auto id = longAgo();
  generate();
  // The refused choice changes nothing: the template is still waiting after the rename below.
  expectError(svc.ResolveCatchUp(id, "some"),
              "unknown catch-up choice \"some\" — choose all, latest or skip");
  auto renamed = input();
  renamed.startDate = "2000-01-01";
  renamed.name = "Renamed";
  ASSERT_TRUE(svc.Update(id, renamed));
  EXPECT_EQ(state(id), "2000-01-01|NULL|waiting") << "the same schedule keeps its question";
  auto recent = input();
  recent.startDate = "2026-04-01";
  ASSERT_TRUE(svc.Update(id, recent));
  EXPECT_EQ(state(id), "2026-04-01|NULL|NULL");
  // The runs of April and May lie within the year, so they are billed without a question.
  EXPECT_EQ(generate().created.size(), 2u);
}

}  // namespace
}  // namespace ledgora::recurring
