/*
 * Checks the hourly scheduler and the jobs it runs, without waiting for real time. FakeClock jumps
 * to the moment the loop asks to wait for and refuses further waits after a set number, which ends
 * the loop and lets Join return. The first scheduler tests use small recording jobs; the last two
 * run the launch and hourly jobs on a real database across midnight. Results are read after Join,
 * and the log file after close in nearly all cases.
 */
#include "app/scheduler.h"

#include <algorithm>
#include <ctime>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "app/housekeeping.h"
#include "app/services.h"
#include "base/check.h"
#include "db/open.h"
#include "logging/logging.h"
#include "support/temp_dir.h"

namespace ledgora::app {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

// Time that only moves when a wait asks it to (or a job pushes it on), and
// that stops the loop after a given number of waits. Its wall clock can be
// set apart from its steady time, as a person or a time server sets it.
class FakeClock : public Clock {
 public:
  // waits is the number of waits that succeed. With 4 the loop gets four passes, and the fifth
  // wait returns false.
  FakeClock(TimePoint start, int waits) : wall_(start), waitsLeft_(waits) {}
  TimePoint Now() const override {
    std::lock_guard lock(m_);
    return wall_;
  }
  SteadyPoint Steady() const override {
    std::lock_guard lock(m_);
    // Counts down only while it is set: after ThrowOnSteadyCall(3) two calls succeed, the third
    // throws, and the count is then 0, so later calls work again.
    if (throwOnSteady_ && --throwOnSteady_ == 0) throw std::runtime_error("clock broke");
    return steady_;
  }
  bool WaitUntil(SteadyPoint when, std::stop_token stop) const override {
    std::lock_guard lock(m_);
    // False tells the loop to end. A requested stop is looked at first and uses up no wait.
    if (stop.stop_requested() || waitsLeft_-- <= 0) return false;
    // Both clocks move by the same span, so a wall clock set apart keeps its distance. A moment
    // already past moves nothing and returns at once, which is how a late tick runs without delay.
    if (when > steady_) {
      wall_ += when - steady_;
      steady_ = when;
    }
    return true;
  }
  // Stands for time spent inside a job, so steady and wall time move together.
  void Advance(std::chrono::seconds by) {
    std::lock_guard lock(m_);
    wall_ += by;
    steady_ += by;
  }
  // Leaves the steady time alone, as a change to a computer's date does.
  void SetWall(TimePoint to) {
    std::lock_guard lock(m_);
    wall_ = to;
  }
  // Call it before the loop starts, because the count is set here without the lock.
  void ThrowOnSteadyCall(int n) { throwOnSteady_ = n; }

 private:
  // The clock's methods are const, yet waiting has to move time, so the state is mutable. The lock
  // is held only inside each method, so a job may call the clock while the loop is running it.
  mutable std::mutex m_;
  mutable TimePoint wall_;
  mutable SteadyPoint steady_;
  mutable int waitsLeft_;
  mutable int throwOnSteady_ = 0;
};

// The wall-clock instant of a local date and time, so day changes happen
// where the machine's zone puts them.
TimePoint localTime(int year, int month, int day, int hour, int minute) {
  std::tm t{};
  // tm counts years from 1900 and months from 0, so May 2026 becomes 126 and 4.
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  // Minus one lets mktime work out whether summer time applies on that date.
  t.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(mktime(&t));
}

// A file that cannot be opened gives empty text, not an error.
std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

size_t countOf(const std::string& text, const std::string& part) {
  size_t n = 0;
  // The search goes on one character after each match, so overlapping matches count too: "aa" is
  // found twice in "aaa".
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(ClockTest, OnlyATestBuildMovesItsClockAndABuildForUsersSaysItIgnoredTheVariable) {
  TempDir dir;
  auto log = logging::Setup(dir.path());
  ASSERT_TRUE(log);
  // The flag says whether this is a test build, so both kinds can be tried from one binary.
  EXPECT_EQ(ClockFromOverride("2031-01-15", true)->Today(), "2031-01-15");
  auto users = ClockFromOverride("2031-01-15", false);
  EXPECT_EQ(users->Today(), SystemClock().Today());
  // A null value stands for a variable that is not set, and gives the system clock.
  EXPECT_EQ(ClockFromOverride(nullptr, false)->Today(), SystemClock().Today());
  log->close();
  auto text = slurp(log->logPath);
  EXPECT_EQ(
      countOf(text,
              "level=WARN msg=\"LEDGORA_TEST_NOW ignored — only test builds move their clock\" "
              "value=2031-01-15"),
      1u)
      << text;
}

TEST(SchedulerTest, AJobThatThrowsOrFailsACheckIsLoggedByNameAndTheNextJobStillRuns) {
  TempDir dir;
  auto log = logging::Setup(dir.path());
  ASSERT_TRUE(log);
  bool lastRan = false;
  // The good job comes last on purpose: it runs only if neither crash before it gets out of
  // RunPass.
  RunPass({
      {"broken invariant", [] { LEDGORA_CHECK(1 + 1 == 3); }},
      {"bad index",
       [] {
         // at() on an empty vector throws std::out_of_range. Its wording belongs to the standard
         // library, so the check below stops at "panic=".
         std::vector<int> none;
         (void)none.at(2);
       }},
      {"good job", [&] { lastRan = true; }},
  });
  log->close();
  EXPECT_TRUE(lastRan);
  auto text = slurp(log->logPath);
  EXPECT_EQ(countOf(text, "level=ERROR msg=\"scheduled task panicked — skipping it this run\""), 2u)
      << text;
  EXPECT_NE(text.find("task=\"broken invariant\" panic=\"check failed: 1 + 1 == 3 ("),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("task=\"bad index\" panic="), std::string::npos) << text;
  EXPECT_EQ(countOf(text, " stack=\""), 2u) << "each crash carries its stack";
  // A job that ends well leaves no line, so its name must not turn up.
  EXPECT_EQ(text.find("good job"), std::string::npos);
}

TEST(SchedulerTest, PassesComeHourlyNeverOverlapAndTicksMissedDuringALongPassCollapseIntoOne) {
  auto start = localTime(2026, 5, 20, 9, 0);
  FakeClock clock(start, 4);
  std::vector<std::chrono::minutes> passes;
  int running = 0, overlaps = 0;
  Scheduler scheduler(clock, {{"record", [&] {
                                 // running++ gives the old value, so anything but 0 means that
                                 // another pass is still inside the job.
                                 if (running++) ++overlaps;
                                 passes.push_back(std::chrono::duration_cast<std::chrono::minutes>(
                                     clock.Now() - start));
                                 if (passes.size() == 2) clock.Advance(150min);  // a long pass
                                 --running;
                               }}});
  scheduler.Start();
  // Returns once the clock's four waits are used up. Only then are the results read, so they need
  // no lock.
  scheduler.Join();
  // 1 h, 2 h (running until 4 h 30), then at once for the 4 h tick, then 5 h.
  EXPECT_EQ(passes, (std::vector<std::chrono::minutes>{60min, 120min, 270min, 300min}));
  EXPECT_EQ(overlaps, 0);
}

TEST(SchedulerTest, AWallClockSetBackOrForwardNeitherDelaysNorHurriesTheNextPass) {
  auto start = localTime(2026, 5, 20, 9, 0);
  FakeClock clock(start, 4);
  std::vector<std::chrono::minutes> passes;
  std::vector<TimePoint> wallAtPass;
  // Passes are measured on the steady clock here, since the wall clock is about to be moved.
  SteadyPoint began = clock.Steady();
  Scheduler scheduler(clock, {{"record", [&] {
                                 passes.push_back(std::chrono::duration_cast<std::chrono::minutes>(
                                     clock.Steady() - began));
                                 wallAtPass.push_back(clock.Now());
                                 if (passes.size() == 1)
                                   clock.SetWall(start - 24h);  // set back a day
                                 if (passes.size() == 3)
                                   clock.SetWall(start + 72h);  // then on three
                               }}});
  scheduler.Start();
  scheduler.Join();
  EXPECT_EQ(passes, (std::vector<std::chrono::minutes>{60min, 120min, 180min, 240min}));
  ASSERT_EQ(wallAtPass.size(), 4u);
  // The first pass set the wall clock to start minus 24 h, and the next wait added one hour, which
  // makes minus 23 h.
  EXPECT_EQ(wallAtPass[1], start - 23h) << "the pass after the change saw the wall clock as set";
}

TEST(SchedulerTest, ACrashInTheLoopItselfStopsTheLoopWithItsLogLine) {
  TempDir dir;
  auto log = logging::Setup(dir.path());
  ASSERT_TRUE(log);
  // A hundred waits are far more than needed, so the loop ends through the exception and not for
  // lack of waits.
  FakeClock clock(localTime(2026, 5, 20, 9, 0), 100);
  int ran = 0;
  // The count holds only while the job itself does not read the steady clock.
  clock.ThrowOnSteadyCall(3);  // start, after pass 1, after pass 2
  Scheduler scheduler(clock, {{"count", [&] { ++ran; }}});
  scheduler.Start();
  // Join must return even though the loop died from an exception.
  scheduler.Join();
  log->close();
  EXPECT_EQ(ran, 2);
  auto text = slurp(log->logPath);
  EXPECT_NE(text.find("level=ERROR msg=\"scheduler loop stopped by a panic — restart Ledgora to "
                      "resume scheduling\" panic=\"clock broke\" stack="),
            std::string::npos)
      << text;
}

TEST(SchedulerTest,
     AProgramLeftRunningAcrossMidnightBillsAndFlipsWhatTheNewDayBringsWithinTheHour) {
  TempDir dir;
  auto log = logging::Setup(dir.path());
  ASSERT_TRUE(log);
  auto opened = db::Open(dir.path());
  ASSERT_TRUE(opened) << opened.error().message;
  // Half an hour before midnight with two waits, so both hourly passes fall on the next day.
  FakeClock clock(localTime(2026, 5, 20, 23, 30), 2);
  auto services = Services::Build(*opened, dir.path(), clock);

  auto customer = services->customers.Create({.name = "Acme Ltd"});
  ASSERT_TRUE(customer) << customer.error().message;
  invoices::CreateInput in;
  in.customerId = customer->id;
  in.issueDate = "2026-05-01";
  // Due on the day the clock starts. An invoice is not overdue on its due date, so it may flip
  // only on the 21st.
  in.dueDate = "2026-05-20";
  in.currencyCode = "USD";
  in.status = "sent";
  in.lines = {{.description = "Work", .quantity = "1", .unitPrice = "100"}};
  auto invoice = services->invoices.Create(in);
  ASSERT_TRUE(invoice) << invoice.error().message;
  recurring::CreateInput monthly{.name = "Retainer",
                                 .customerId = customer->id,
                                 .cadence = "monthly",
                                 .dayOfMonth = 21,
                                 .startDate = "2026-05-21",
                                 .currencyCode = "USD",
                                 .lines = in.lines};
  ASSERT_TRUE(services->recurring.Create(monthly));

  RunPass(LaunchJobs(*services));  // due today, billed tomorrow: nothing yet, and nothing to say
  auto launchLog = slurp(log->logPath);
  // Read while the log is still open: the launch pass had nothing to do and must not have written
  // a line.
  EXPECT_EQ(launchLog, "") << launchLog;

  Scheduler scheduler(clock, HourlyJobs(*services));
  scheduler.Start();
  scheduler.Join();  // ticks at 00:30 and 01:30 on the 21st
  log->close();
  EXPECT_EQ(services->invoices.Get(invoice->invoice.id)->invoice.status, "overdue");
  auto generated = services->invoices.List({});
  ASSERT_TRUE(generated);
  // The invoice made above and the one generated from the monthly template; a third would mean
  // that the second tick billed again.
  EXPECT_EQ(generated->size(), 2u);
  auto text = slurp(log->logPath);
  EXPECT_EQ(countOf(text, "msg=\"recurring tick\" generated=1"), 1u) << text;
  EXPECT_EQ(countOf(text, "msg=\"overdue sweep tick\" flipped=1"), 1u) << text;
  // Every log line ends in a newline, so this counts all lines: one for the bill and one for the
  // flip.
  EXPECT_EQ(countOf(text, "\n"), 2u) << "the second tick had nothing to do and said nothing:\n"
                                     << text;
  (*opened)->Close();
}

TEST(SchedulerTest, DailyBackupsComeOnceAtLaunchAndOnceAfterMidnightAndNotAgainThatDay) {
  TempDir dir;
  auto log = logging::Setup(dir.path());
  ASSERT_TRUE(log);
  auto opened = db::Open(dir.path());
  ASSERT_TRUE(opened) << opened.error().message;
  FakeClock clock(localTime(2026, 5, 20, 23, 30), 2);
  auto services = Services::Build(*opened, dir.path(), clock);
  auto folder = dir / "backups";
  // Keeping 30 leaves room for both archives, so none is removed before they are counted.
  ASSERT_TRUE(services->backup.SaveConfig(
      {.folder = folder.string(), .schedule = "daily", .retainCount = 30}));

  // Writes the backup for the 20th. The tick at 00:30 writes the one for the 21st, and the tick at
  // 01:30 finds it done.
  RunPass(LaunchJobs(*services));
  Scheduler scheduler(clock, HourlyJobs(*services));
  scheduler.Start();
  scheduler.Join();  // ticks at 00:30 and 01:30 on the 21st
  log->close();

  std::vector<std::string> archives;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    archives.push_back(e.path().filename());
  // A directory is listed in no fixed order. After sorting by name, the launch archive has to come
  // first and the one from the tick second.
  std::sort(archives.begin(), archives.end());
  ASSERT_EQ(archives.size(), 2u);
  auto text = slurp(log->logPath);
  EXPECT_NE(text.find("msg=\"backup written\" path=" + (folder / archives[0]).string()),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("msg=\"backup tick wrote\" path=" + (folder / archives[1]).string()),
            std::string::npos)
      << text;
  EXPECT_EQ(countOf(text, "msg=\"backup verified\""), 2u) << text;
  // Four lines are two archives with a written and a verified line each, so saving the settings
  // must log nothing either.
  EXPECT_EQ(countOf(text, "\n"), 4u) << "the second tick found the day's backup done:\n" << text;
  (*opened)->Close();
}

}  // namespace
}  // namespace ledgora::app
