/*
 * Gives the recurring-billing tests a wired service, a valid starting input and helpers for
 * looking at the database behind it. SetUp opens the database first, then points the service at
 * it, at the activity log and at a clock, and last adds the customer that input() refers to. Tests
 * take input(), change a field or two and pass it to create() or straight to the service. They
 * then check the outcome through SQL with count() and rows(), or through log(). The clock reads
 * the today member, so one string decides the current day.
 */
#pragma once
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "recurring/service.h"
#include "support/day_clock.h"
#include "support/db_fixture.h"

namespace ledgora::recurring::testing {

// A service on a fresh migrated database with one customer, "Acme Ltd",
// and a today the test sets.
class RecurringTest : public ledgora::testing::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    activityLog = activity::Service{database};
    svc.db = database;
    svc.activity = &activityLog;
    svc.clock = &dayClock;
    customer = addCustomer("Acme Ltd");
  }

  int64_t addCustomer(const std::string& name, bool archived = false) {
    return database->Read([&](db::Conn& c) {
      auto done = c.Exec(
          "INSERT INTO customers (name, is_archived, created_at, updated_at) VALUES (?, ?, 't', "
          "'t')",
          name, archived);
      EXPECT_TRUE(done) << done.error().message;
      // The id is read inside the same callback as the INSERT, because the last insert id belongs
      // to the connection that ran it.
      return c.LastInsertId();
    });
  }

  // Monthly on the 1st from 2026-01-01, one line of 100.
  CreateInput input() const {
    CreateInput in;
    in.name = "Retainer";
    in.customerId = customer;
    in.cadence = "monthly";
    in.dayOfMonth = 1;
    in.startDate = "2026-01-01";
    in.currencyCode = "usd";
    in.paymentTermsDays = 14;
    in.lines = {LineInput{"Monthly retainer", "1", "100", "", "", ""}};
    return in;
  }

  // For creates that must succeed: a failure is recorded with its message and an empty Detail is
  // returned, so the calling test keeps running.
  Detail create(const CreateInput& in) {
    auto made = svc.Create(in);
    EXPECT_TRUE(made) << made.error().message;
    return made ? *made : Detail{};
  }

  int64_t count(const std::string& sql) {
    return database->Read([&](db::Conn& c) {
      auto st = c.Prepare(sql);
      EXPECT_TRUE(st) << st.error().message;
      auto row = st->Step();
      EXPECT_TRUE(row && *row) << sql;
      return st->Int(0);
    });
  }
  // Each row as "a|b|c" texts, NULL spelled out.
  std::vector<std::string> rows(const std::string& sql, int columns) {
    return database->Read([&](db::Conn& c) {
      std::vector<std::string> out;
      auto st = c.Prepare(sql);
      EXPECT_TRUE(st) << st.error().message;
      while (true) {
        auto row = st->Step();
        EXPECT_TRUE(row) << row.error().message;
        // Stops at the end of the rows and also after a failed step, which would otherwise loop
        // forever.
        if (!row || !*row) break;
        std::string r;
        for (int i = 0; i < columns; ++i)
          r += (i ? "|" : "") + (st->IsNull(i) ? "NULL" : st->Text(i));
        out.push_back(std::move(r));
      }
      return out;
    });
  }
  void exec(const std::string& sql) {
    auto done = database->Read([&](db::Conn& c) { return c.ExecScript(sql); });
    ASSERT_TRUE(done) << done.error().message;
  }
  // Rows that any user-causable failure must leave unchanged.
  std::string footprint() {
    // Joins the row counts into one text, so a single comparison covers five tables. It sees added
    // and removed rows, but not a row changed in place.
    return fmt::format("{}/{}/{}/{}/{}", count("SELECT COUNT(*) FROM recurring_templates"),
                       count("SELECT COUNT(*) FROM recurring_template_lines"),
                       count("SELECT COUNT(*) FROM recurring_runs"),
                       count("SELECT COUNT(*) FROM invoices"),
                       count("SELECT COUNT(*) FROM activity_log"));
  }
  std::vector<activity::Entry> log() { return *activityLog.List("recurring_template", 1000); }

  template <class T>
  static void expectError(const Result<T>& r, const std::string& message) {
    // Leaves the helper when the call succeeded, so error() is not read from a result that holds a
    // value.
    ASSERT_FALSE(r) << "expected: " << message;
    EXPECT_EQ(r.error().message, message);
  }

  std::string today = "2026-05-20";
  // The lambda captures this and reads today when called, so a test can change the day after
  // SetUp.
  ledgora::testing::DayClock dayClock{[this] { return today; }};
  activity::Service activityLog;
  Service svc;
  int64_t customer = 0;
};

}  // namespace ledgora::recurring::testing
