// Sending on a desktop that has no Secret Service at all: run through
// tests/platform/without_keyring.sh.
#include <memory>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "email_fixture.h"
#include "mail_tools.h"

namespace ledgora::email::testing {
namespace {

using ledgora::testing::SmtpServer;
using nlohmann::json;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// The server lives for the whole suite while its recorded traffic is cleared before each test, so
// message indexes and empty event lists refer to one test alone.
class NoKeyringTest : public EmailTest {
 protected:
  static void SetUpTestSuite() { server = std::make_unique<SmtpServer>("mailer", "secret"); }
  static void TearDownTestSuite() { server.reset(); }

  // The base fixture is set up first, and the company and customer exist before any test adds an
  // invoice.
  void SetUp() override {
    EmailTest::SetUp();
    server->Clear();
    useTestServer(server->CaFile());
    company("Acme Studio");
    customer = addCustomer("Client Co");
  }

  // Saves no password, so a non-empty username is the one thing that makes a send need the
  // keychain. A failed assertion here returns from this helper only; the calling test runs on.
  void configure(const std::string& flavour, const std::string& encryption,
                 const std::string& username) {
    SaveConfigInput in;
    in.host = "127.0.0.1";
    in.port = server->Port(flavour);
    in.username = username;
    in.encryption = encryption;
    in.fromName = "Acme Studio";
    in.fromEmail = "zoe@design.test";
    auto saved = svc.SaveConfig(in);
    ASSERT_TRUE(saved) << saved.error().message;
  }

  static inline std::unique_ptr<SmtpServer> server;
  int64_t customer = 0;
};

// Checks the precondition of the other tests: a credential store object exists, yet a lookup
// through it fails.
TEST_F(NoKeyringTest, TheSessionReallyHasNoSecretService) {
  ASSERT_TRUE(std::getenv("LEDGORA_TEST_NO_KEYRING"));
  ASSERT_TRUE(svc.credentials);
  auto stored = svc.credentials->Get(kKeychainService, kKeychainAccount);
  EXPECT_FALSE(stored) << "a secret service answered";
}

TEST_F(NoKeyringTest, WithoutAUsernameEverySendGoesOutWithoutAskingForAPassword) {
  for (const auto& [flavour, encryption] :
       {std::pair{"starttls", "starttls"}, std::pair{"noauth", "none"}}) {
    SCOPED_TRACE(flavour);
    // Cleared on each pass, since the checks below expect exactly three messages, counted from
    // index 0.
    server->Clear();
    configure(flavour, encryption, "");
    auto inv = addInvoice(customer);

    auto sent = svc.SendInvoice(SendInvoiceInput{inv.invoice.id, "ann@client.test"});
    ASSERT_TRUE(sent) << sent.error().message;
    EXPECT_EQ(invoiceStatus(inv.invoice.id), "sent");
    SendStatementInput statement;
    statement.filter = statements::Filter{customer, "2024-01-01", "2024-03-31"};
    statement.to = "ann@client.test";
    auto stated = svc.SendStatement(statement);
    ASSERT_TRUE(stated) << stated.error().message;
    auto tested = svc.TestSend();
    ASSERT_TRUE(tested) << tested.error().message;

    auto messages = server->Messages();
    // Stops before the indexing below if a message is missing. The order is that of the sends:
    // invoice, statement, test.
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0]["parsed"]["subject"],
              "Invoice " + inv.invoice.number + " from Acme Studio");
    EXPECT_EQ(messages[0]["rcptTos"], json::array({"ann@client.test"}));
    EXPECT_EQ(messages[2]["parsed"]["subject"], "Ledgora SMTP test");
    for (const auto& m : messages) EXPECT_TRUE(m["auth"].is_null()) << m.dump();
    EXPECT_THAT(server->Events("auth"), IsEmpty());
  }
  auto config = svc.GetConfig();
  ASSERT_TRUE(config) << config.error().message;
  EXPECT_FALSE(config->hasPassword);
}

TEST_F(NoKeyringTest, WithAUsernameTheMissingKeychainIsNamedAndNothingIsSent) {
  configure("starttls", "starttls", "mailer");
  auto inv = addInvoice(customer);
  auto sent = svc.SendInvoice(SendInvoiceInput{inv.invoice.id, "ann@client.test"});
  ASSERT_FALSE(sent);
  // Only the prefix is compared; the text after the colon is left open.
  EXPECT_THAT(sent.error().message,
              StartsWith("couldn't read the SMTP password from the system keychain: "));
  auto tested = svc.TestSend();
  ASSERT_FALSE(tested);
  EXPECT_THAT(tested.error().message,
              StartsWith("couldn't read the SMTP password from the system keychain: "));
  // The failure must come early: nothing rendered, no event at the server, and the invoice still a
  // draft, where a successful send makes it "sent".
  EXPECT_EQ(renders, 0);
  EXPECT_THAT(server->Events(), IsEmpty());
  EXPECT_EQ(invoiceStatus(inv.invoice.id), "draft");
}

}  // namespace
}  // namespace ledgora::email::testing
