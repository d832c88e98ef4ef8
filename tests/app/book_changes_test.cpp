/*
 * Checks which events the page is sent when records in the books change. SetUp hooks ReportChanges
 * to the database, and the hook stores an event as a function that builds its detail only when
 * called. A test writes through call, which uses the operation table, then runs deliver to play
 * the page's part and collect the kinds named by the events. Writes made before a deliver can
 * share an event, so where deliver stands in a test decides what it sees.
 */
#include "app/book_changes.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/headless_books.h"
#include "support/temp_dir.h"

namespace ledgora::app {
namespace {

using Kinds = std::set<std::string>;

// The real operation table on real books, with the events it would send to
// the page held until the test lets the page hear them.
class BookChangesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The detail is stored unbuilt. Calling it here would count as the page hearing it, and later
    // commits could no longer join it.
    ReportChanges(*books.services->db, [this](std::function<json::Json()> detail) {
      waiting.push_back(std::move(detail));
    });
  }

  // The events on their way, as the page hears them now.
  std::vector<Kinds> deliver() {
    std::vector<Kinds> heard;
    // Swapping in an empty list first means a second deliver finds nothing old, and an event
    // posted while a detail is being built lands in the new list instead of disturbing this loop.
    for (auto& detail : std::exchange(waiting, {})) {
      heard.push_back(detail().at("kinds").get<Kinds>());
    }
    return heard;
  }

  Result<std::string> call(const std::string& path, const json::Json& args) {
    return books.table.CallText(path, args);
  }

  // dir stands before books because books is built from its path; members are destroyed in
  // reverse, so the folder outlives the books.
  testing::TempDir dir;
  testing::HeadlessBooks books{dir.path()};
  std::vector<std::function<json::Json()>> waiting;
};

TEST_F(BookChangesTest, EachWriteTellsThePageTheKindsOfRecordsItChanged) {
  struct Case {
    const char* path;
    json::Json args;
    bool succeeds;
    std::vector<Kinds> heard;
  };
  // The rows share one set of books, so their order matters: the invoice and recurring rows use
  // customer 1 from the first row, and the payment of 40 goes to invoice 1.
  const Case cases[] = {
      {"customers.Service.Create",
       json::Json::array({{{"name", "Acme Corp"}, {"defaultCurrencyCode", "EUR"}}}),
       true,
       {{"activity", "customers"}}},
      {"settings.Service.SaveCompany",
       json::Json::array({{{"name", "Northwind Studio"}}}),
       true,
       {{"activity", "settings"}}},
      {"invoices.Service.Create",
       json::Json::array(
           {{{"customerId", 1},
             {"issueDate", "2026-03-01"},
             {"dueDate", "2026-03-31"},
             {"currencyCode", "EUR"},
             {"status", "sent"},
             {"lines", {{{"description", "Work"}, {"quantity", "1"}, {"unitPrice", "100"}}}}}}),
       // The next number to give out is a setting.
       true,
       {{"activity", "invoices", "settings"}}},
      {"invoices.Service.RecordPayment",
       json::Json::array({1, {{"paymentDate", "2026-03-05"}, {"amount", "40"}}}),
       true,
       {{"activity", "invoices", "payments"}}},
      {"recurring.Service.Create",
       json::Json::array(
           {{{"customerId", 1},
             {"name", "Hosting"},
             {"cadence", "monthly"},
             {"dayOfMonth", 1},
             {"startDate", "2030-01-01"},
             {"currencyCode", "EUR"},
             {"lines", {{{"description", "Hosting"}, {"quantity", "1"}, {"unitPrice", "9"}}}}}}),
       true,
       {{"activity", "recurring"}}},
      // Refused, so rolled back: nothing changed, and the page hears nothing.
      {"customers.Service.Create", json::Json::array({{{"name", "  "}}}), false, {}},
      {"customers.Service.Delete", json::Json::array({999}), false, {}},
      // Reads commit nothing.
      {"customers.Service.List", json::Json::array({json::Json::object()}), true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto reply = call(c.path, c.args);
    EXPECT_EQ(reply.has_value(), c.succeeds) << (reply ? *reply : reply.error().message);
    // Delivering after each row keeps its events out of the next one. An empty list means no event
    // at all, not an event without kinds.
    EXPECT_EQ(deliver(), c.heard);
  }
}

TEST_F(BookChangesTest, WritesFromThePageItselfAreNotEchoedBack) {
  {
    // The scope works by lifetime, so it needs a name and its own block; the write has to happen
    // before the closing brace.
    PageCallScope fromThePage;
    auto made = call("customers.Service.Create", json::Json::array({{{"name", "Acme Corp"}}}));
    ASSERT_TRUE(made) << made.error().message;
  }
  EXPECT_EQ(deliver(), std::vector<Kinds>{});
  call("settings.Service.SaveCompany", json::Json::array({{{"name", "Northwind"}}}));
  // Only settings is heard: the customer written inside the scope is not saved up and added to the
  // next event.
  EXPECT_EQ(deliver(), (std::vector<Kinds>{{"activity", "settings"}}))
      << "the scope ended with the call";
}

TEST_F(BookChangesTest, CommitsBeforeThePageHearsGoWithOneEventAndLaterOnesWithTheNext) {
  call("customers.Service.Create", json::Json::array({{{"name", "Acme Corp"}}}));
  call("settings.Service.SaveCompany", json::Json::array({{{"name", "Northwind"}}}));
  call("customers.Service.Create", json::Json::array({{{"name", "Globex"}}}));
  EXPECT_EQ(waiting.size(), 1u) << "one event is on its way for the whole burst";
  // The kinds are gathered when the detail is built, so the one event posted by the first commit
  // also names settings from the second. The two customer writes give one entry.
  EXPECT_EQ(deliver(), (std::vector<Kinds>{{"activity", "customers", "settings"}}));

  call("customers.Service.Create", json::Json::array({{{"name", "Initech"}}}));
  EXPECT_EQ(deliver(), (std::vector<Kinds>{{"activity", "customers"}}));
}

}  // namespace
}  // namespace ledgora::app
