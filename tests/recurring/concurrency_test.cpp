// Overlapping generation calls on one service, as the scheduler and the
// interface may make them.
#include <set>
#include <thread>

#include <fmt/format.h>

#include "dates/dates.h"
#include "recurring/schedule.h"
#include "recurring_fixture.h"

namespace ledgora::recurring {
namespace {

class RecurringConcurrencyTest : public testing::RecurringTest {};

TEST_F(RecurringConcurrencyTest, ParallelGenerateDueBillsEachPeriodExactlyOnce) {
  // Even templates keep the monthly default and odd ones are weekly, so both kinds of period are
  // contended. The weekly start stays within a year of today, since a longer gap would wait for
  // the user and bill nothing.
  constexpr int kTemplates = 6, kThreads = 4;
  int expected = 0;
  for (int i = 0; i < kTemplates; ++i) {
    auto in = input();
    in.name = fmt::format("T{}", i);
    if (i % 2) {
      in.cadence = "weekly";
      in.dayOfWeek = i % 7;
      in.startDate = "2025-09-01";
    }
    auto made = create(in);
    auto next = made.tmpl.nextRunDate;
    // Walks the schedule without the service's help to learn how many periods are due, today
    // included.
    for (; next <= today; ++expected) {
      next = *recurring::advance(next, in.cadence, in.dayOfMonth, in.dayOfWeek);
    }
  }

  // Each thread writes a slot of its own, the last being for Run now, so the lists need no lock.
  std::vector<std::vector<int64_t>> created(kThreads + 1);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      auto r = svc.GenerateDue();
      ASSERT_TRUE(r) << r.error().message;
      EXPECT_EQ(r->failed, 0);
      created[t] = r->created;
    });
  }
  // The user's Run now on the first template, racing the catch-up.
  threads.emplace_back([&] {
    auto r = svc.RunNow(1);
    ASSERT_TRUE(r) << r.error().message;
    // If a catch-up thread billed May first, Run now returns that invoice with created false, and
    // adding it would look like a duplicate.
    if (r->created) created[kThreads].push_back(r->invoiceId);
  });
  for (auto& th : threads) th.join();

  // The multiset keeps repeated ids and the set drops them, so equal sizes mean none was reported
  // twice.
  std::multiset<int64_t> all;
  for (const auto& list : created) all.insert(list.begin(), list.end());
  EXPECT_EQ(all.size(), std::set<int64_t>(all.begin(), all.end()).size())
      << "an invoice reported twice";
  EXPECT_EQ(static_cast<int64_t>(all.size()), count("SELECT COUNT(*) FROM invoices"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM invoices"), expected);
  EXPECT_EQ(count("SELECT COUNT(*) FROM recurring_runs WHERE invoice_id IS NOT NULL"), expected);
  EXPECT_EQ(count("SELECT COUNT(DISTINCT invoice_id) FROM recurring_runs"), expected);
  // Position 5 is just past "INV-", so INV-0042 gives 42. A highest number equal to the count
  // means that lost races used up no numbers.
  EXPECT_EQ(count("SELECT MAX(CAST(substr(number, 5) AS INTEGER)) FROM invoices"), expected);
  // Every invoice dated in the period its marker names.
  for (const auto& row : rows("SELECT t.cadence, r.period_key, i.issue_date FROM recurring_runs r "
                              "JOIN recurring_templates t ON t.id = r.template_id "
                              "JOIN invoices i ON i.id = r.invoice_id",
                              3)) {
    // Splits "cadence|key|date" at its bars and works the key out again from the date.
    auto cadence = row.substr(0, row.find('|'));
    auto rest = row.substr(cadence.size() + 1);
    auto key = rest.substr(0, rest.find('|'));
    EXPECT_EQ(computePeriodKey(cadence, rest.substr(key.size() + 1)), key) << row;
  }
  for (int64_t id = 1; id <= kTemplates; ++id) {
    auto t = svc.Get(id)->tmpl;
    EXPECT_GT(t.nextRunDate, today) << t.name;
  }
}

}  // namespace
}  // namespace ledgora::recurring
