/*
 * Checks that timestamps and date decisions in the services come from the clock handed to
 * Services::Build, not from the machine. The fixture opens a database in a temporary directory,
 * builds the services on a clock shifted to 2041 and creates one customer. One test makes a series
 * of changes, reads the stamps back with plain SQL and looks at the activity log; the other lets
 * the overdue sweep and a statement depend on what today is. Both hand the stamps to
 * expectShifted, which accepts the first hour after the set moment.
 */
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/services.h"
#include "dates/dates.h"
#include "db/open.h"
#include "support/temp_dir.h"

namespace ledgora::app {
namespace {

using testing::TempDir;

// Far from the machine's own time, so a stamp taken from the wrong clock shows.
constexpr const char* kShiftedTo = "2041-07-09T10:00:00Z";

class ServicesClockTest : public ::testing::Test {
 public:
  // The order matters: the services need the open database and the shifted clock, and the customer
  // is created through the services, so its own stamps already come from that clock. A failed
  // ASSERT here keeps the test body from running.
  void SetUp() override {
    auto opened = db::Open(dir.path());
    ASSERT_TRUE(opened) << opened.error().message;
    database = *opened;
    start = *dates::ParseTimestamp(kShiftedTo);
    clock = ShiftedClock(start);
    services = Services::Build(database, dir.path(), *clock);
    auto made = services->customers.Create({.name = "Acme Ltd"});
    ASSERT_TRUE(made) << made.error().message;
    customer = made->id;
  }

  // Stamped by the shifted clock: at or after the moment it was set to, and
  // long before the machine's own time catches up.
  void expectShifted(const std::string& stamp) const {
    auto at = dates::ParseTimestamp(stamp);
    ASSERT_TRUE(at) << "not a timestamp: " << stamp;
    EXPECT_GE(*at, start) << stamp;
    // The upper bound is exclusive: 10:00:00 passes and 11:00:00 does not. An hour leaves room for
    // a slow run while the clock keeps moving.
    EXPECT_LT(*at, start + std::chrono::hours(1)) << stamp;
  }

  // Flattens the result into one list, row by row and column by column, so a statement that
  // selects two stamps from one row gives two entries. A statement that fails to prepare is
  // recorded as a failure and gives an empty list.
  std::vector<std::string> read(const std::string& sql) {
    return database->Read([&](db::Conn& c) {
      std::vector<std::string> out;
      auto st = c.Prepare(sql);
      EXPECT_TRUE(st) << sql;
      while (st && *st->Step()) {
        for (int i = 0; i < st->ColumnCount(); ++i) out.push_back(st->Text(i));
      }
      return out;
    });
  }

  // Creates a sent invoice of one line. It returns a value, so it can't use ASSERT; on failure it
  // records the error and answers 0 instead of an id.
  int64_t invoice() {
    auto made = services->invoices.Create({.customerId = customer,
                                           .issueDate = "2041-07-01",
                                           .dueDate = "2041-07-31",
                                           .currencyCode = "USD",
                                           .status = "sent",
                                           .lines = {{"Work", "1", "100", "", "", ""}}});
    EXPECT_TRUE(made) << made.error().message;
    return made ? made->invoice.id : 0;
  }

  // Members are destroyed in reverse order: the services go first, then the clock they were built
  // on, then this handle on the database, and the directory last. Keep that order when adding
  // members.
  TempDir dir;
  std::shared_ptr<db::Db> database;
  dates::Instant start;
  std::unique_ptr<Clock> clock;
  std::unique_ptr<Services> services;
  int64_t customer = 0;
};

// One row of the table below. The function takes the fixture as an argument because the table's
// lambdas capture nothing.
struct StampedWrite {
  const char* what;
  // Makes the change; answers the statement that reads back the stamps it wrote.
  std::function<std::string(ServicesClockTest&)> write;
};

// The cases run in order against one database, so records pile up from case to case. The
// statements therefore pick their row by id or key, except for templates, of which there is just
// one.
TEST_F(ServicesClockTest, EveryServiceStampsItsRecordsAndActivityRowsByTheRunsClock) {
  const StampedWrite cases[] = {
      {"a customer",
       [](ServicesClockTest& t) {
         // Changes nothing: SetUp has already created this customer, and its stamps and activity
         // row are what gets checked.
         return "SELECT created_at, updated_at FROM customers WHERE id = " +
                std::to_string(t.customer);
       }},
      {"an archived customer",
       [](ServicesClockTest& t) {
         EXPECT_TRUE(t.services->customers.SetArchived(t.customer, true));
         return "SELECT updated_at FROM customers WHERE id = " + std::to_string(t.customer);
       }},
      {"an invoice and its number",
       [](ServicesClockTest& t) {
         auto id = t.invoice();
         // The subquery adds a third stamp, that of the counter setting, which creating an invoice
         // also writes.
         return "SELECT created_at, updated_at, (SELECT updated_at FROM settings WHERE key = "
                "'INVOICE_NUMBER_NEXT') FROM invoices WHERE id = " +
                std::to_string(id);
       }},
      {"a payment",
       [](ServicesClockTest& t) {
         auto id = t.invoice();
         EXPECT_TRUE(
             t.services->invoices.RecordPayment(id, {.paymentDate = "2041-07-02", .amount = "40"}));
         return "SELECT created_at FROM invoice_payments WHERE invoice_id = " + std::to_string(id);
       }},
      {"a recurring template",
       [](ServicesClockTest& t) {
         auto made = t.services->recurring.Create({.name = "Retainer",
                                                   .customerId = t.customer,
                                                   .cadence = "monthly",
                                                   .dayOfMonth = 1,
                                                   .startDate = "2041-08-01",
                                                   .currencyCode = "USD",
                                                   .lines = {{"Work", "1", "100", "", "", ""}}});
         EXPECT_TRUE(made) << made.error().message;
         return "SELECT created_at, updated_at FROM recurring_templates";
       }},
      {"a setting",
       [](ServicesClockTest& t) {
         EXPECT_TRUE(t.services->settings.Set("COMPANY_NAME", "Acme Books"));
         return std::string("SELECT updated_at FROM settings WHERE key = 'COMPANY_NAME'");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto stamps = read(c.write(*this));
    // Without this, a statement that matched no row would pass, since the loop below would have
    // nothing to check.
    ASSERT_FALSE(stamps.empty());
    for (const auto& stamp : stamps) expectShifted(stamp);
    // Read straight after the write and before the next case, so the entry at the front of the log
    // is checked once per change.
    auto logged = services->activity.List("", 1);
    ASSERT_TRUE(logged && !logged->empty());
    expectShifted(logged->front().timestamp);
  }
}

TEST_F(ServicesClockTest, TheOverdueSweepAndStatementsGoByTheRunsClock) {
  // Due the day before the shifted today, and years after the machine's.
  auto made = services->invoices.Create({.customerId = customer,
                                         .issueDate = "2041-07-01",
                                         .dueDate = "2041-07-08",
                                         .currencyCode = "USD",
                                         .status = "sent",
                                         .lines = {{"Work", "1", "100", "", "", ""}}});
  ASSERT_TRUE(made) << made.error().message;
  auto flipped = services->invoices.MarkOverdue();
  ASSERT_TRUE(flipped) << flipped.error().message;
  // The shifted today is 2041-07-09 and the invoice fell due on 2041-07-08, so one invoice is
  // flipped. By the machine's date it would not be due yet and the count would be 0.
  EXPECT_EQ(*flipped, 1);
  auto statement = services->statements.Generate(
      {.customerId = customer, .fromDate = "2041-07-01", .toDate = "2041-07-31"});
  ASSERT_TRUE(statement) << statement.error().message;
  expectShifted(statement->generatedAt);
}

}  // namespace
}  // namespace ledgora::app
