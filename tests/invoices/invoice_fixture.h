/*
 * Gives invoice tests a database, a service wired to it, and short helpers for building input and
 * reading rows back. SetUp prepares the base database first, then points the service at it and at
 * the activity log and clock held by the same object, and last inserts the customer that input()
 * uses. Creating and paying go through the service, while the SQL helpers go straight to the
 * connection.
 */
#pragma once
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "invoices/service.h"
#include "support/day_clock.h"
#include "support/db_fixture.h"

namespace ledgora::invoices::testing {

// The parameters take the tax rate before the label, but LineInput holds the label before the
// rate, so the last two are swapped on the way in. Both are strings, so a mix-up would still
// compile.
inline LineInput line(std::string description, std::string quantity, std::string unitPrice,
                      std::string discount = "", std::string taxRate = "",
                      std::string taxLabel = "") {
  return LineInput{std::move(description), std::move(quantity), std::move(unitPrice),
                   std::move(discount),    std::move(taxLabel), std::move(taxRate)};
}

// A service on a fresh migrated database with one customer, "Acme Ltd",
// and a fixed today so due dates mean the same on every run.
class InvoiceTest : public ledgora::testing::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    activityLog = activity::Service{database};
    svc.db = database;
    svc.activity = &activityLog;
    svc.clock = &dayClock;
    customer = addCustomer("Acme Ltd", "billing@acme.test", "1 Main St");
  }

  int64_t addCustomer(const std::string& name, std::optional<std::string> email = std::nullopt,
                      std::optional<std::string> address = std::nullopt) {
    return database->Read([&](db::Conn& c) {
      // The insert and the id lookup share one callback, so the id comes from the connection that
      // ran the insert.
      auto done = c.Exec(
          "INSERT INTO customers (name, email, billing_address, created_at, updated_at) "
          "VALUES (?, ?, ?, 't', 't')",
          name, email, address);
      EXPECT_TRUE(done) << done.error().message;
      return c.LastInsertId();
    });
  }

  // The due date lies 15 days before the fixture's today (2024-03-31 against 2024-04-15), so a
  // test that needs an invoice not yet due must change one of them.
  CreateInput input(std::string status = "sent",
                    std::vector<LineInput> lines = {line("Work", "1", "100")}) {
    CreateInput in;
    in.customerId = customer;
    in.issueDate = "2024-03-01";
    in.dueDate = "2024-03-31";
    in.currencyCode = "usd";
    in.status = std::move(status);
    in.lines = std::move(lines);
    return in;
  }

  Detail create(const CreateInput& in) {
    auto made = svc.Create(in);
    EXPECT_TRUE(made) << made.error().message;
    // A refused create is recorded as a failure, and the empty Detail lets the test run on without
    // reading a missing value.
    return made ? *made : Detail{};
  }
  Detail create(std::string status = "sent",
                std::vector<LineInput> lines = {line("Work", "1", "100")}) {
    return create(input(std::move(status), std::move(lines)));
  }

  Detail pay(int64_t invoiceId, std::string amount, std::string date = "2024-03-10") {
    auto paid = svc.RecordPayment(invoiceId, PaymentInput{std::move(date), std::move(amount)});
    EXPECT_TRUE(paid) << paid.error().message;
    return paid ? *paid : Detail{};
  }

  int64_t count(const std::string& sql) {
    return database->Read([&](db::Conn& c) {
      auto st = c.Prepare(sql);
      EXPECT_TRUE(st) << st.error().message;
      EXPECT_TRUE(*st->Step());
      return st->Int(0);
    });
  }
  std::string text(const std::string& sql) {
    return database->Read([&](db::Conn& c) {
      auto st = c.Prepare(sql);
      EXPECT_TRUE(st) << st.error().message;
      auto row = st->Step();
      return row && *row ? st->Text(0) : std::string("<none>");
    });
  }
  void exec(const std::string& sql) {
    auto done = database->Read([&](db::Conn& c) { return c.ExecScript(sql); });
    ASSERT_TRUE(done) << done.error().message;
  }
  std::string status(int64_t id) { return svc.Get(id)->invoice.status; }
  std::vector<activity::Entry> log() { return *activityLog.List("invoice", 1000); }

  template <class T>
  static void expectError(const Result<T>& r, const std::string& message) {
    // ASSERT leaves just this helper, so the calling test goes on; it also keeps error() from
    // being read on a success.
    ASSERT_FALSE(r) << "expected: " << message;
    EXPECT_EQ(r.error().message, message);
  }

  std::string today = "2024-04-15";
  // The lambda reads today when it is called, so a test moves the date by assigning today.
  ledgora::testing::DayClock dayClock{[this] { return today; }};
  activity::Service activityLog;
  Service svc;
  int64_t customer = 0;
};

}  // namespace ledgora::invoices::testing
