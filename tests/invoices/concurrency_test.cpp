// Threads sharing one service, and writes that fail between the change and
// the commit.
#include <sqlite3.h>

#include <atomic>
#include <set>
#include <thread>

#include <fmt/format.h>

#include "invoice_fixture.h"
#include "support/parallel_numbers.h"
#include "support/table_dump.h"

namespace ledgora::invoices {
namespace {

using testing::line;

class ConcurrencyTest : public testing::InvoiceTest {};

TEST_F(ConcurrencyTest, ParallelCreatesGetEveryNumberExactlyOnce) {
  constexpr int kThreads = 6, kEach = 40;
  // The work alternates between sent invoices and drafts, because both draw their number from the
  // same sequence.
  auto run = ledgora::testing::MakeInParallel(kThreads, kEach, [&](int i) -> Result<std::string> {
    auto made = TRY(svc.Create(input(i % 2 ? "sent" : "draft")));
    return made.invoice.number;
  });
  ASSERT_EQ(run.failures, 0);
  std::set<std::string> expected;
  // 6 threads of 40 make INV-0001 to INV-0240, with 241 next. With 240 calls a number given twice
  // would leave another one missing, so equal sets mean each was given once.
  for (int n = 1; n <= kThreads * kEach; ++n) expected.insert(fmt::format("INV-{:04d}", n));
  EXPECT_EQ(run.numbers, expected);
  EXPECT_EQ(text("SELECT value FROM settings WHERE key = 'INVOICE_NUMBER_NEXT'"),
            std::to_string(kThreads * kEach + 1));
  EXPECT_EQ(log().size(), static_cast<size_t>(kThreads * kEach));
}

TEST_F(ConcurrencyTest, TheSweepNeverFlipsAnInvoiceOnStaleBalances) {
  constexpr int kInvoices = 150;
  std::vector<int64_t> ids;
  for (int i = 0; i < kInvoices; ++i)
    ids.push_back(create().invoice.id);  // due 2024-03-31, 100 each

  // Tells the sweeper to stop. Until the join below, the main thread uses EXPECT and not ASSERT:
  // an early return would destroy a thread that is still joinable, which ends the process.
  std::atomic<bool> paying{true};
  std::thread sweeper([&] {
    while (paying.load()) {
      auto r = svc.MarkOverdue();
      EXPECT_TRUE(r) << r.error().message;
    }
  });
  // Even invoices are settled in full, odd ones only in part.
  for (int i = 0; i < kInvoices; ++i) {
    // Of 100 each, an odd invoice keeps a balance of 60 and an even one 0, so a sweep acting on a
    // balance read before the payment would mark a settled invoice overdue.
    auto r = svc.RecordPayment(ids[i], PaymentInput{"2024-04-01", i % 2 ? "40" : "100"});
    EXPECT_TRUE(r) << r.error().message;
  }
  paying = false;
  sweeper.join();
  // The thread may have stopped before it saw the last part payments, so one more sweep settles
  // the final status.
  ASSERT_TRUE(svc.MarkOverdue());

  for (int i = 0; i < kInvoices; ++i) {
    auto d = svc.Get(ids[i]);
    ASSERT_TRUE(d);
    SCOPED_TRACE(d->invoice.number);
    EXPECT_EQ(d->invoice.status, i % 2 ? "overdue" : "paid");
    EXPECT_EQ(d->invoice.balance, i % 2 ? "60" : "0");
  }
  // No "marked overdue" row may follow the payment that settled an invoice.
  auto entries = *activityLog.List("invoice", 1000);
  std::map<int64_t, int64_t> settledAt;
  for (const auto& e : entries) {
    // The space after the amount is part of the match. Payments of 40 are passed over, leaving
    // only invoices that were settled in full.
    if (e.summary.starts_with("Payment USD 100 ")) settledAt[*e.entityId] = e.id;
  }
  int swept = 0;
  for (const auto& e : entries) {
    if (e.summary.find("marked overdue") == std::string::npos) continue;
    ++swept;
    if (settledAt.count(*e.entityId)) {
      // Row ids stand for the order of events. Being swept first and paid afterwards is fine; the
      // reverse is not.
      EXPECT_LT(e.id, settledAt[*e.entityId]) << e.summary;
    }
  }
  // The 75 odd invoices all end up overdue, so at least that many rows must exist. Even ones swept
  // before their payment can add more.
  EXPECT_GE(swept, kInvoices / 2);
}

// Every write with a trigger that makes its activity row fail: the change
// made before it must not survive.
class AtomicityTest : public testing::InvoiceTest {
 protected:
  // Every row of the tables a write may touch, as text.
  std::string state() {
    // Settings are included because the next invoice number lives there, so a number used up by a
    // failed write shows as a difference.
    return ledgora::testing::DumpTables(
        *database, {"invoices", "invoice_lines", "invoice_payments", "settings", "activity_log"});
  }
  // A TEMP trigger belongs to the connection that creates it and is not stored in the database
  // file. RAISE(ABORT) undoes only the failing insert and leaves the transaction open, so the
  // earlier changes disappear only if the service rolls back.
  void breakActivityLog(bool broken) {
    exec(broken ? "CREATE TEMP TRIGGER fail_activity BEFORE INSERT ON main.activity_log "
                  "BEGIN SELECT RAISE(ABORT, 'injected failure'); END"
                : "DROP TRIGGER temp.fail_activity");
  }
};

TEST_F(AtomicityTest, AWriteWhoseActivityRowFailsLeavesNoTrace) {
  auto sentInv = create("sent");
  auto overdueSoon = create("sent");
  auto draft = create("draft");
  auto paid = pay(sentInv.invoice.id, "30");
  ASSERT_TRUE(svc.RecordPayment(overdueSoon.invoice.id, PaymentInput{"2024-04-01", "10"}));
  const auto before = state();

  breakActivityLog(true);
  struct Case {
    const char* name;
    std::function<Status()> run;
  };
  // The service methods return results of different types; this drops the value and keeps the
  // error so they fit one table.
  auto asStatus = [](auto r) -> Status {
    if (r) return Ok();
    return tl::unexpected(r.error());
  };
  const Case cases[] = {
      {"create", [&] { return asStatus(svc.Create(input())); }},
      {"create draft", [&] { return asStatus(svc.Create(input("draft"))); }},
      {"update",
       [&] {
         return asStatus(svc.Update(sentInv.invoice.id, input("sent", {line("X", "9", "9")})));
       }},
      {"delete", [&] { return svc.Delete(draft.invoice.id); }},
      {"change status", [&] { return asStatus(svc.ChangeStatus(draft.invoice.id, "sent")); }},
      {"record payment",
       [&] {
         return asStatus(svc.RecordPayment(sentInv.invoice.id, PaymentInput{"2024-04-01", "70"}));
       }},
      {"delete payment", [&] { return asStatus(svc.DeletePayment(paid.payments[0].id)); }},
      {"sweep", [&] { return asStatus(svc.MarkOverdue()); }},
      {"email sent", [&] { return asStatus(svc.RecordEmailSent(draft.invoice.id, "a@b.c")); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = c.run();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "insert activity_log: injected failure");
    // Checked after each case, since they all share the same books and a later case relies on the
    // earlier ones having changed nothing.
    EXPECT_EQ(state(), before);
  }

  breakActivityLog(false);
  // Three invoices were made before the failures, so the next number is 4: the failed creates used
  // up none.
  EXPECT_EQ(create().invoice.number, "INV-0004");
  // The two sent invoices with 70 and 90 left, and the one just created, are swept; the draft is
  // not.
  EXPECT_EQ(*svc.MarkOverdue(), 3);
}

TEST_F(AtomicityTest, AFailedCommitTakesTheNumberBackWithEverythingElse) {
  create();
  const auto before = state();
  sqlite3* handle = database->Read([](db::Conn& c) { return c.Handle(); });
  // A commit hook that returns nonzero makes SQLite turn the commit into a rollback. It works per
  // connection, so it has to sit on the handle the service commits through.
  sqlite3_commit_hook(
      handle, [](void*) { return 1; }, nullptr);
  auto made = svc.Create(input());
  // Removed before the assertions, so that the create at the end can commit again.
  sqlite3_commit_hook(handle, nullptr, nullptr);
  ASSERT_FALSE(made);
  EXPECT_TRUE(made.error().message.starts_with("commit: ")) << made.error().message;
  EXPECT_EQ(state(), before);
  EXPECT_EQ(create().invoice.number, "INV-0002");
}

}  // namespace
}  // namespace ledgora::invoices
