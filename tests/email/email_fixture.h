/*
 * Builds a complete e-mail service for each test and offers helpers to fill it with data and to
 * search what it left behind. SetUp connects the services to one database, one activity log and a
 * fixed day, and replaces both PDF renderers with small fakes that count their calls and can be
 * told to fail. Tests then act through svc and compare its results with the activity rows, the
 * log, the files on disk and the keychain. TearDown removes the keychain entry, which outlives the
 * test's own data.
 */
#pragma once
// The e-mail service wired to real services on a fresh database, the real
// keychain of with_keyring.sh (or the missing one of without_keyring.sh),
// and a log file to search.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "email/email.h"
#include "logging/logging.h"
#include "support/day_clock.h"
#include "support/db_fixture.h"
#include "support/process.h"

namespace ledgora::email::testing {

namespace fs = std::filesystem;

// Bytes no text encoding would pass through unharmed.
inline std::string fakePdf(const std::string& label) {
  std::string bytes = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n" + label + "\n";
  // Runs through all 256 byte values, so a step that alters, drops or stops at one of them (a zero
  // byte, for instance) changes the attachment.
  for (int b = 255; b >= 0; --b) bytes += static_cast<char>(b);
  // A dot alone on a line ends the message in SMTP. Having one inside the data shows whether the
  // attachment is encoded before it is sent.
  return bytes + "\r\n.\r\n%%EOF\n";
}

class EmailTest : public ledgora::testing::DbTest {
 protected:
  void SetUp() override {
    // A fatal failure here skips the test body, but TearDown still runs. That is why TearDown
    // checks the credentials and the log handle before using them.
    ASSERT_TRUE(std::getenv("LEDGORA_TEST_KEYRING") || std::getenv("LEDGORA_TEST_NO_KEYRING"))
        << "run through tests/platform/with_keyring.sh or without_keyring.sh; these tests use "
           "the session's keyring";
    DbTest::SetUp();
    auto log = logging::Setup(dir.path());
    ASSERT_TRUE(log) << log.error().message;
    logHandle = *log;

    activityLog = activity::Service{database};
    settingsSvc = settings::Service{database, &activityLog};
    invoiceSvc.db = database;
    invoiceSvc.activity = &activityLog;
    invoiceSvc.settings = &settingsSvc;
    invoiceSvc.clock = &dayClock;
    invoiceSvc.renderer = [this](const invoices::Detail& d) -> Result<std::string> {
      // Counted before the error is considered, so a render that fails still counts as an attempt.
      ++renders;
      if (renderError) return Fail(*renderError);
      return fakePdf("invoice " + d.invoice.number);
    };
    statementSvc.db = database;
    statementSvc.renderer = [this](const statements::Statement& s) -> Result<std::string> {
      ++renders;
      if (renderError) return Fail(*renderError);
      return fakePdf("statement " + s.customerName);
    };
    // Comes after the wiring above, so New receives services that already have their database, log
    // and renderers.
    svc = New(settingsSvc, invoiceSvc, statementSvc, database, activityLog);
    svc.clock = &dayClock;
  }

  void TearDown() override {
    // Tests may share one keyring when the program is run by hand.
    if (svc.credentials) (void)svc.credentials->Delete(kKeychainService, kKeychainAccount);
    if (logHandle.close) logHandle.close();
  }

  // Limits short enough that a fault cannot stall the suite, long enough
  // for a loaded machine; the test server's own CA trusted.
  void useTestServer(const std::string& caFile) {
    svc.transport.deadline = std::chrono::seconds(30);
    svc.transport.connectLimit = std::chrono::seconds(10);
    svc.transport.responseLimit = std::chrono::seconds(10);
    svc.transport.caFile = caFile;
  }

  void company(const std::string& name, const std::string& paymentLink = "") {
    settings::CompanySettings c;
    c.name = name;
    c.paymentLinkUrl = paymentLink;
    auto saved = settingsSvc.SaveCompany(c);
    ASSERT_TRUE(saved) << saved.error().message;
  }

  void set(const std::string& key, const std::string& value) {
    auto done = settingsSvc.Set(key, value);
    ASSERT_TRUE(done) << done.error().message;
  }

  // Inserts the row directly, with 't' as a filler for both timestamps. The id is read on the same
  // connection inside the same callback, because the last insert id belongs to a connection.
  // EXPECT is used since ASSERT can't be placed in a function that returns a value.
  int64_t addCustomer(const std::string& name) {
    return database->Read([&](db::Conn& c) {
      auto done = c.Exec(
          "INSERT INTO customers (name, email, created_at, updated_at) VALUES (?, ?, 't', 't')",
          name, "customer@client.test");
      EXPECT_TRUE(done) << done.error().message;
      return c.LastInsertId();
    });
  }

  invoices::Detail addInvoice(int64_t customer, const std::string& status = "draft",
                              const std::string& issued = "2024-02-01") {
    invoices::CreateInput in;
    in.customerId = customer;
    in.issueDate = issued;
    in.dueDate = "2024-03-31";
    in.currencyCode = "USD";
    in.status = status;
    in.lines = {invoices::LineInput{"Design work", "2", "150", "", "", ""}};
    auto made = invoiceSvc.Create(in);
    EXPECT_TRUE(made) << made.error().message;
    // On failure the test goes on with an empty Detail; the failure is already recorded by the
    // EXPECT above.
    return made ? *made : invoices::Detail{};
  }

  std::string invoiceStatus(int64_t id) {
    auto got = invoiceSvc.Get(id);
    EXPECT_TRUE(got) << got.error().message;
    return got ? got->invoice.status : "";
  }

  std::vector<activity::Entry> activities() {
    auto list = activityLog.List("", 1000);
    EXPECT_TRUE(list) << list.error().message;
    return list ? *list : std::vector<activity::Entry>{};
  }

  std::vector<std::string> summaries() {
    std::vector<std::string> out;
    for (const auto& e : activities()) out.push_back(e.summary);
    return out;
  }

  // Every file of the data directory (database, its journal files, logs)
  // whose bytes contain the text, and every activity column that does.
  std::vector<std::string> placesHolding(const std::string& secret) {
    std::vector<std::string> found;
    // Files are read as raw bytes, so text inside the binary database or its journal is found as
    // well.
    for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
      if (!e.is_regular_file()) continue;
      std::ifstream in(e.path(), std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      if (ss.str().find(secret) != std::string::npos) found.push_back(e.path().string());
    }
    for (const auto& a : activities()) {
      json::Json j = a;
      if (j.dump().find(secret) != std::string::npos) found.push_back("activity " + a.summary);
    }
    return found;
  }

  std::string keychainHolds() {
    // Asks the keychain through a separate program rather than through the service under test. The
    // exit status is ignored: a missing entry prints nothing and so reads as "".
    auto r = ledgora::testing::RunProcess(
        {"/usr/bin/secret-tool", "lookup", "service", "Ledgora", "account", "smtp"});
    return r.out;
  }

  std::string logText() {
    std::ifstream in(logHandle.logPath, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  // Members are destroyed in reverse order, so svc goes before the services and the clock it was
  // given. Keep anything that is pointed at above whatever points to it.
  activity::Service activityLog;
  settings::Service settingsSvc;
  // The day lies between the default issue date of addInvoice, 2024-02-01, and its due date,
  // 2024-03-31, so such an invoice isn't yet due.
  ledgora::testing::DayClock dayClock{[] { return std::string("2024-03-01"); }};
  invoices::Service invoiceSvc;
  statements::Service statementSvc;
  Service svc;
  logging::Handle logHandle;
  // Atomic, so the count stays exact if rendering happens on another thread than the test's.
  std::atomic<int> renders = 0;
  // While set, both renderers fail with this text instead of returning a document.
  std::optional<std::string> renderError;
};

}  // namespace ledgora::email::testing
