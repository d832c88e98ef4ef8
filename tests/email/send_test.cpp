/*
 * Drives the email service against a real SMTP conversation: settings are saved, a message is
 * sent, and the test compares what the server parsed with what the sender asked for. One server,
 * held in a static of the fixture, serves the whole suite and is cleared before a test and between
 * sends that count messages. Its flavours listen on different ports, so pairing a flavour with an
 * encryption setting decides whether a send works or is refused. Refused sends are judged by their
 * error text, by what the server saw, and by whether the invoice is still a draft. The last test
 * builds a client alone and looks at its URL.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "email/smtp.h"
#include "email_fixture.h"
#include "mail_tools.h"
#include "platform/keyring_control.h"

namespace ledgora::email::testing {
namespace {

using ledgora::testing::Base64Decode;
using ledgora::testing::SmtpServer;
using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

const std::string kUser = "mailer";
// The letters outside ASCII make sign-in carry multi-byte UTF-8, so a mechanism that mangled those
// bytes would fail against the server, which is given the same string.
const std::string kPassword = "correct hörse ✓ battery";

class SendTest : public EmailTest {
 protected:
  // The server starts once for the suite, so the tests share its ports, its certificate authority
  // and the one login it accepts.
  static void SetUpTestSuite() { server = std::make_unique<SmtpServer>(kUser, kPassword); }
  static void TearDownTestSuite() { server.reset(); }

  void SetUp() override {
    EmailTest::SetUp();
    // The server outlives the single test, so messages and events left by the previous one have to
    // go, or received() would count them.
    server->Clear();
    useTestServer(server->CaFile());
    // The payment link set here is why the default invoice text in later tests has a "You can pay
    // online here" paragraph.
    company("Acme Studio", "https://pay.acme.test/inv");
    customer = addCustomer("Client Co");
  }

  // The flavour picks the server port and with it what the server offers, while encryption is what
  // the client is told to use. The two are separate so that a test can make them disagree. This
  // saves the sender name and address as well, so a test that wants other values sets them after
  // this call.
  void configure(const std::string& flavour, const std::string& encryption,
                 const std::string& username = kUser, const std::string& password = kPassword,
                 const std::string& host = "127.0.0.1") {
    SaveConfigInput in;
    in.host = host;
    in.port = server->Port(flavour);
    in.username = username;
    in.password = password;
    in.encryption = encryption;
    in.fromName = "Zoë's Design Studio";
    in.fromEmail = "zoe@design.test";
    auto saved = svc.SaveConfig(in);
    // ASSERT_TRUE leaves this helper only. If saving fails, the failure is recorded but the
    // calling test carries on.
    ASSERT_TRUE(saved) << saved.error().message;
  }

  // The one message the server accepted, as its parser read it.
  json received() {
    // The checks here are EXPECT because gtest's ASSERT macros cannot be used in a function that
    // returns a value. The empty case therefore needs its own return before messages[0] is
    // touched. Exactly one message is expected, so a caller that sends twice has to clear the
    // server in between.
    auto messages = server->Messages();
    EXPECT_EQ(messages.size(), 1u);
    if (messages.empty()) return json::object();
    EXPECT_FALSE(messages[0].contains("parseError")) << messages[0].dump();
    // A message the server accepted may still be malformed, so tests that come through here also
    // check that its parser found no defects.
    EXPECT_EQ(messages[0]["parsed"]["defects"], json::array());
    return messages[0];
  }

  // Cc, subject, text and e-invoice format stay empty, which makes the service use its default
  // subject and body and attach the PDF alone.
  SendInvoiceInput invoiceTo(int64_t id, const std::string& to = "ann@client.test") {
    SendInvoiceInput in;
    in.invoiceId = id;
    in.to = to;
    return in;
  }

  static inline std::unique_ptr<SmtpServer> server;
  int64_t customer = 0;
};

TEST_F(SendTest, TestMessagesGoThroughEveryEncryptionMode) {
  // The localhost row repeats the first one by name, so the certificate has to match both the
  // address and the host name. CRAM-MD5 works with encryption "none" because it answers a
  // challenge instead of sending the password. In the last row the server could take a sign-in,
  // but the empty username means none is tried.
  struct Case {
    std::string flavour, encryption, username, host;
    bool tls;
    std::string mechanism;  // empty: no sign-in
  } cases[] = {
      {"starttls", "starttls", kUser, "127.0.0.1", true, "PLAIN"},
      {"starttls", "starttls", kUser, "localhost", true, "PLAIN"},
      {"tls", "tls", kUser, "127.0.0.1", true, "CRAM-MD5"},
      {"plaincram", "none", kUser, "127.0.0.1", false, "CRAM-MD5"},
      {"noauth", "none", "", "127.0.0.1", false, ""},
      {"starttls", "starttls", "", "127.0.0.1", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flavour + " " + c.encryption + " " + c.host + " user=" + c.username);
    // Without this the second row would find two messages and received() would fail.
    server->Clear();
    configure(c.flavour, c.encryption, c.username, kPassword, c.host);
    auto sent = svc.TestSend();
    ASSERT_TRUE(sent) << sent.error().message;

    auto m = received();
    EXPECT_EQ(m["flavour"], c.flavour);
    EXPECT_EQ(m["tls"], c.tls);
    if (c.tls) {
      EXPECT_THAT(m["tlsVersion"].get<std::string>(), ::testing::AnyOf("TLSv1.2", "TLSv1.3"));
    }
    if (c.mechanism.empty()) {
      EXPECT_TRUE(m["auth"].is_null());
      // The message's own auth field covers the session that delivered it. The event list also
      // rules out a sign-in that was tried and failed.
      EXPECT_THAT(server->Events("auth"), IsEmpty());
    } else {
      EXPECT_EQ(m["auth"]["mechanism"], c.mechanism);
      EXPECT_EQ(m["auth"]["login"], kUser);
    }
    // A test send goes from the From address to itself, so the same address is both envelope
    // sender and sole recipient.
    EXPECT_EQ(m["mailFrom"], "zoe@design.test");
    EXPECT_EQ(m["rcptTos"], json::array({"zoe@design.test"}));
    const auto& p = m["parsed"];
    EXPECT_EQ(p["subject"], "Ledgora SMTP test");
    // The parser reports decoded names, so this shows that the "ë" survived header encoding.
    EXPECT_EQ(p["from"], json::parse(R"([{"name": "Zoë's Design Studio",
                                          "address": "zoe@design.test"}])"));
    EXPECT_EQ(p["to"], json::parse(R"([{"name": "", "address": "zoe@design.test"}])"));
    EXPECT_EQ(p["body"],
              "This is a test message sent by Ledgora to confirm your SMTP settings work.\n\n"
              "If you received it, you're good to send invoices.\n");
    EXPECT_TRUE(p["attachments"].empty());
  }
}

TEST_F(SendTest, AnInvoiceGoesOutWithItsPdfAndIsRecordedAsSent) {
  configure("starttls", "starttls");
  auto inv = addInvoice(customer);
  ASSERT_EQ(inv.invoice.status, "draft");

  // Comments travel nowhere: not to the envelope, not into the headers.
  set("EMAIL_FROM_EMAIL", "(studio) zoe@design.test");
  auto in = invoiceTo(inv.invoice.id,
                      "  Ann Client <ann@client.test>,, bob@client.test (Bob (accounts))  ");
  in.cc = "Cara Çelik (desk) <cara@client.test>";
  auto sent = svc.SendInvoice(in);
  ASSERT_TRUE(sent) << sent.error().message;

  auto m = received();
  EXPECT_EQ(m["mailFrom"], "zoe@design.test");
  // The envelope holds the bare addresses, To first and then Cc.
  EXPECT_EQ(m["rcptTos"], json::array({"ann@client.test", "bob@client.test", "cara@client.test"}));
  const auto& p = m["parsed"];
  EXPECT_EQ(p["subject"], "Invoice INV-0001 from Zoë's Design Studio");
  // The expected Date is noon on 2024-03-01, so a header stamped from the machine's real time
  // would fail here.
  EXPECT_EQ(p["dateParsed"], std::chrono::system_clock::to_time_t(*clock::LocalNoon("2024-03-01")))
      << "dated by the service's clock";
  EXPECT_EQ(p["to"], json::parse(R"([{"name": "Ann Client", "address": "ann@client.test"},
                                      {"name": "", "address": "bob@client.test"}])"));
  EXPECT_EQ(p["cc"], json::parse(R"([{"name": "Cara Çelik", "address": "cara@client.test"}])"));
  EXPECT_EQ(p["body"],
            "Hi,\n\nPlease find attached invoice INV-0001.\n\n"
            "You can pay online here:\nhttps://pay.acme.test/inv\n\n"
            "Thank you,\nZoë's Design Studio\n");
  ASSERT_EQ(p["attachments"].size(), 1u);
  EXPECT_EQ(p["attachments"][0]["filename"], "INV-0001.pdf");
  EXPECT_EQ(p["attachments"][0]["contentType"], "application/pdf");
  // Comparing inside EXPECT_TRUE makes a mismatch report just "false" instead of printing both
  // attachments.
  EXPECT_TRUE(Base64Decode(p["attachments"][0]["data"]) == fakePdf("invoice INV-0001"));

  EXPECT_EQ(invoiceStatus(inv.invoice.id), "sent");
  // The activity entry keeps the To field as it was typed, with the outer blanks trimmed but the
  // double comma and the comment still there. The Cc address is not mentioned.
  EXPECT_EQ(summaries().front(),
            "Invoice INV-0001 emailed to Ann Client <ann@client.test>,, bob@client.test (Bob "
            "(accounts))");
}

TEST_F(SendTest, AnInvoiceCanCarryItsEInvoiceButNotBeforeItIsReady) {
  configure("starttls", "starttls");
  // The service is handed a pointer to this local, which must stay alive for as long as sends in
  // this test may ask for an e-invoice.
  einvoice::Service einvoices{database, &settingsSvc};
  svc.einvoices = &einvoices;
  auto inv = addInvoice(customer);
  auto in = invoiceTo(inv.invoice.id);
  in.einvoiceFormat = "facturx";

  // The company has no country, VAT ID or IBAN yet, so the readiness check fails. The whole send
  // stops there instead of going out with the PDF alone.
  auto refused = svc.SendInvoice(in);
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error().message, StartsWith("This invoice is not ready to send as Factur-X"));
  EXPECT_TRUE(server->Messages().empty()) << "nothing goes out half-attached";

  for (const auto& [key, value] :
       std::vector<std::pair<std::string, std::string>>{{"COMPANY_COUNTRY", "DE"},
                                                        {"COMPANY_VAT_ID", "DE123456789"},
                                                        {"BANK_IBAN", "DE89370400440532013000"}})
    set(key, value);
  // The buyer needs a country and VAT ID of its own. With the German seller set above, this makes
  // a cross-border sale, which suits the reverse charge category AE given to the lines below.
  ASSERT_TRUE(database->Read([&](db::Conn& c) {
    return c.Exec(
        "UPDATE customers SET address_country = 'FR', vat_id = 'FR40303265045' WHERE id = ?",
        customer);
  }));
  ASSERT_TRUE(database->Read([&](db::Conn& c) {
    return c.ExecScript(
        fmt::format("UPDATE invoice_lines SET vat_category = 'AE' WHERE invoice_id = {0};"
                    "UPDATE invoices SET currency_code = 'EUR' WHERE id = {0};",
                    inv.invoice.id));
  }));
  // The same input is sent again, so the earlier refusal must have left the invoice sendable.
  // received() then sees one message, which also confirms that the refused attempt delivered
  // nothing.
  auto sent = svc.SendInvoice(in);
  ASSERT_TRUE(sent) << sent.error().message;

  auto m = received();
  const auto& attachments = m["parsed"]["attachments"];
  ASSERT_EQ(attachments.size(), 2u);
  // The PDF comes first and the XML second, and both take their name from the invoice number.
  EXPECT_EQ(attachments[0]["filename"], "INV-0001.pdf");
  EXPECT_EQ(attachments[1]["filename"], "INV-0001.xml");
  EXPECT_EQ(attachments[1]["contentType"], "application/xml");
  auto xml = Base64Decode(attachments[1]["data"]);
  EXPECT_THAT(xml, HasSubstr("<ram:ID>urn:cen.eu:en16931:2017</ram:ID>"));
  EXPECT_THAT(xml, HasSubstr("<ram:CategoryCode>AE</ram:CategoryCode>"));
}

TEST_F(SendTest, AnIssuedCreditNoteGoesOutWithItsPdfAndADraftDoesNot) {
  configure("starttls", "starttls");
  // The callback stands in for the PDF renderer and puts the note's number into the bytes, so the
  // attachment can later be tied to this credit note. The service shares the fixture's activity
  // log, where the final check looks.
  creditnotes::Service credits{database, &activityLog, &settingsSvc,
                               [](const creditnotes::Detail& d) -> Result<std::string> {
                                 return fakePdf("credit note " + d.creditNote.number);
                               },
                               &dayClock};
  svc.creditnotes = &credits;
  auto inv = addInvoice(customer, "sent");
  creditnotes::CreateInput in;
  in.invoiceId = inv.invoice.id;
  in.full = true;
  auto note = credits.Create(in);
  ASSERT_TRUE(note) << note.error().message;
  // The fields after the recipient are empty, so the default subject and text are used.
  SendCreditNoteInput send{note->creditNote.id, "ann@client.test", "", "", ""};

  // The send is tried while the note is still a draft. Issuing it is the one thing that changes
  // before the same input succeeds.
  auto draft = svc.SendCreditNote(send);
  ASSERT_FALSE(draft);
  EXPECT_THAT(draft.error().message, StartsWith("issue this credit note before emailing it"));
  EXPECT_TRUE(server->Messages().empty());

  ASSERT_TRUE(credits.Issue(note->creditNote.id));
  auto sent = svc.SendCreditNote(send);
  ASSERT_TRUE(sent) << sent.error().message;
  auto m = received();
  const auto& p = m["parsed"];
  EXPECT_EQ(p["subject"], "Credit note CN-0001 from Zoë's Design Studio");
  EXPECT_EQ(p["body"],
            "Hi,\n\nPlease find attached credit note CN-0001 for invoice INV-0001.\n\n"
            "Thank you,\nZoë's Design Studio\n");
  ASSERT_EQ(p["attachments"].size(), 1u);
  EXPECT_EQ(p["attachments"][0]["filename"], "CN-0001.pdf");
  EXPECT_TRUE(Base64Decode(p["attachments"][0]["data"]) == fakePdf("credit note CN-0001"));
  auto log = activityLog.List("credit_note", 10);
  ASSERT_TRUE(log);
  EXPECT_EQ(log->front().summary, "Credit note CN-0001 emailed to ann@client.test");
}

TEST_F(SendTest, InvoiceSubjectAndBodyFallBackToTheDefaults) {
  // Row one leaves out the payment paragraph because there is no link. In row two a link of blanks
  // counts as none, and an empty From name stays empty in the subject and the signature instead of
  // falling back to "Acme Studio". In row three the given texts win: they are trimmed, the body
  // ends in one newline, and the payment link is not added to it.
  struct Case {
    std::string fromName, payLink, subject, body, wantSubject, wantBody;
  } cases[] = {
      {"Acme", "", "", "", "Invoice INV-0001 from Acme",
       "Hi,\n\nPlease find attached invoice INV-0001.\n\nThank you,\nAcme\n"},
      {"", "  ", "", "", "Invoice INV-0001 from ",
       "Hi,\n\nPlease find attached invoice INV-0001.\n\nThank you,\n\n"},
      {"Acme", "https://pay.acme.test/x", "  Your invoice, as promised  ", "\n  Thanks!\n\n ",
       "Your invoice, as promised", "Thanks!\n"},
  };
  configure("starttls", "starttls");
  // One invoice serves every row. It is marked sent after the first, so the later rows also show
  // that a sent invoice can be emailed again.
  auto inv = addInvoice(customer);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wantSubject);
    server->Clear();
    set("EMAIL_FROM_NAME", c.fromName);
    company("Acme Studio", c.payLink);
    auto in = invoiceTo(inv.invoice.id);
    in.subject = c.subject;
    in.bodyText = c.body;
    auto sent = svc.SendInvoice(in);
    ASSERT_TRUE(sent) << sent.error().message;
    auto m = received();
    EXPECT_EQ(m["parsed"]["subject"], c.wantSubject);
    EXPECT_EQ(m["parsed"]["body"], c.wantBody);
  }

  // A database restored from elsewhere may hold a link of any scheme.
  server->Clear();
  // Writing the row with SQL gets round whatever the settings code would do with such a link, so
  // the check has to happen when the body is built.
  auto stored = database->Read([](db::Conn& c) {
    return c.Exec(
        "UPDATE settings SET value = 'file:///home/ann/run.sh' "
        "WHERE key = 'COMPANY_PAYMENT_LINK_URL'");
  });
  ASSERT_TRUE(stored) << stored.error().message;
  ASSERT_TRUE(svc.SendInvoice(invoiceTo(inv.invoice.id)));
  // The link is left out and the rest of the default text stays. The signature is "Acme" because
  // the last table row left that From name in place.
  EXPECT_EQ(received()["parsed"]["body"],
            "Hi,\n\nPlease find attached invoice INV-0001.\n\nThank you,\nAcme\n");
}

TEST_F(SendTest, AnInvoiceNumberWithASlashGivesASafeAttachmentName) {
  configure("tls", "tls");
  set("INVOICE_NUMBER_PREFIX", "2024/");
  set("INVOICE_NUMBER_NEXT", "7");
  set("INVOICE_NUMBER_PADDING", "2");
  // The number is formed when the invoice is created, so the three settings have to come first:
  // prefix "2024/" and 7 padded to two digits give "2024/07".
  auto inv = addInvoice(customer);
  ASSERT_EQ(inv.invoice.number, "2024/07");
  ASSERT_TRUE(svc.SendInvoice(invoiceTo(inv.invoice.id)));
  auto p = received()["parsed"];
  // The slash would read as a directory separator in a file name, so it becomes an underscore
  // there. The subject keeps the number as it is.
  EXPECT_EQ(p["attachments"][0]["filename"], "2024_07.pdf");
  EXPECT_EQ(p["subject"], "Invoice 2024/07 from Zoë's Design Studio");
}

TEST_F(SendTest, AStatementGoesOutWithDisplayDatesAndASafeFileNameAndRecordsNothing) {
  configure("plaincram", "none");
  set("REGIONAL_DATE_FORMAT", "DD/MM/YYYY");
  // The ampersand and the colon are there for the attachment name, where both turn into
  // underscores while the spaces stay.
  auto ab = addCustomer("A&B: Ltd");
  auto inv = addInvoice(ab, "sent", "2024-02-01");
  // Counted after the customer and invoice exist, so their own entries are included and a later
  // difference could only come from the send.
  auto before = activities().size();

  SendStatementInput in;
  in.filter = statements::Filter{ab, "2024-01-01", "2024-03-31"};
  in.to = "accounts@ab.test";
  in.cc = "boss@ab.test";
  auto sent = svc.SendStatement(in);
  ASSERT_TRUE(sent) << sent.error().message;

  auto m = received();
  EXPECT_EQ(m["rcptTos"], json::array({"accounts@ab.test", "boss@ab.test"}));
  const auto& p = m["parsed"];
  // The subject and body follow the DD/MM/YYYY setting. The file name below keeps ISO dates, which
  // have no slashes to replace.
  EXPECT_EQ(p["subject"], "Statement for A&B: Ltd, 01/01/2024 to 31/03/2024");
  EXPECT_EQ(p["body"],
            "Hi,\n\nPlease find attached your statement covering 01/01/2024 to 31/03/2024.\n\n"
            "Thank you,\nZoë's Design Studio\n");
  ASSERT_EQ(p["attachments"].size(), 1u);
  EXPECT_EQ(p["attachments"][0]["filename"], "Statement A_B_ Ltd 2024-01-01 to 2024-03-31.pdf");
  EXPECT_TRUE(Base64Decode(p["attachments"][0]["data"]) == fakePdf("statement A&B: Ltd"));

  EXPECT_EQ(invoiceStatus(inv.invoice.id), "sent");
  // Unlike an invoice, a statement leaves no activity entry, and the invoices it lists keep their
  // status.
  EXPECT_EQ(activities().size(), before);

  // Given texts win over the defaults, trimmed.
  server->Clear();
  in.subject = " Q1 statement ";
  in.bodyText = " See attached. ";
  ASSERT_TRUE(svc.SendStatement(in));
  EXPECT_EQ(received()["parsed"]["subject"], "Q1 statement");
  EXPECT_EQ(server->Messages()[0]["parsed"]["body"], "See attached.\n");
}

TEST_F(SendTest, SendInvoiceChecksInOrderAndStopsAtTheFirstFailure) {
  auto draft = addInvoice(customer);
  auto voided = addInvoice(customer);
  ASSERT_TRUE(invoiceSvc.ChangeStatus(voided.invoice.id, "void"));

  // A row's input fails the check it names and, in the early rows, later ones too, so the message
  // shows which check ran first. The first row, for example, has a blank recipient, invoice 0, no
  // business name and no SMTP host, and must complain about the recipient.
  struct Case {
    std::string name;
    std::function<void()> arrange;
    SendInvoiceInput input;
    std::string message;
  } cases[] = {
      {"no recipient before anything else", [&] { company(""); }, invoiceTo(0, " \t "),
       "enter an email address to send to"},
      {"no invoice before the business details", [&] { company(""); }, invoiceTo(0),
       "no invoice selected to send"},
      {"business details before SMTP", [&] { company(""); }, invoiceTo(draft.invoice.id),
       "add your business name first — Settings → Business"},
      {"SMTP host", [&] { company("Acme"); }, invoiceTo(draft.invoice.id),
       "SMTP not configured — open Settings → Email"},
      {"from-address",
       [&] {
         configure("starttls", "starttls");
         set("EMAIL_FROM_EMAIL", "");
       },
       invoiceTo(draft.invoice.id), "SMTP not configured — open Settings → Email"},
      {"unknown invoice", [&] { configure("starttls", "starttls"); }, invoiceTo(9999),
       "invoice not found"},
  };
  // The order of the rows matters. The "SMTP host" row sets the business name to "Acme", and the
  // two rows after it rely on that name still being there. The host is blanked before arrange
  // runs, so rows that need it call configure to put it back.
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    set("EMAIL_SMTP_HOST", "");
    c.arrange();
    auto sent = svc.SendInvoice(c.input);
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().message, c.message);
  }

  // A void invoice is refused before the keychain is even asked: locked, it
  // would otherwise fail on the password.
  configure("starttls", "starttls");
  ledgora::testing::LockDefaultKeyring();
  // Both results are collected before anything is asserted. A failing ASSERT in between would
  // leave the test with the keyring still locked for whatever runs next.
  auto onVoid = svc.SendInvoice(invoiceTo(voided.invoice.id));
  auto onDraft = svc.SendInvoice(invoiceTo(draft.invoice.id));
  ledgora::testing::UnlockDefaultKeyring();
  ASSERT_FALSE(onVoid);
  EXPECT_EQ(onVoid.error().message, "this invoice is void — unvoid it before emailing it");
  ASSERT_FALSE(onDraft);
  EXPECT_THAT(onDraft.error().message,
              StartsWith("couldn't read the SMTP password from the system keychain: "));
  // The password is read before the PDF is rendered, so a locked keyring costs no rendering work.
  EXPECT_EQ(renders, 0);

  // With the keyring open again the send gets as far as rendering. The renderer's error must come
  // back unchanged, and the empty event list below shows that rendering happens before the server
  // is contacted.
  renderError = "render invoice pdf: font missing";
  auto unrendered = svc.SendInvoice(invoiceTo(draft.invoice.id));
  ASSERT_FALSE(unrendered);
  EXPECT_EQ(unrendered.error().message, "render invoice pdf: font missing");

  EXPECT_THAT(server->Events(), IsEmpty());
  EXPECT_EQ(invoiceStatus(draft.invoice.id), "draft");
}

TEST_F(SendTest, OverlongSendInputsAreRefusedBeforeAnythingIsLookedUp) {
  configure("starttls", "starttls");
  auto inv = addInvoice(customer);
  // The To value is 17 + 1984 + 12 = 2013 characters, while the other long values are one over
  // their limit. The last row's Cc is 2004 characters with its blanks and exactly 2000 once
  // trimmed, so it passes the length check. It is no valid address either, yet the error is
  // "invoice not found", so the lookup comes before addresses are parsed.
  struct Case {
    std::string name, to, cc, subject, body;
    int64_t invoiceId;
    std::string message;
  } cases[] = {
      {"To", "ann@client.test, " + std::string(1984, 'b') + "@client.test", "", "", "",
       inv.invoice.id, "To field is longer than 2000 characters"},
      {"Cc", "ann@client.test", std::string(2001, 'c'), "", "", inv.invoice.id,
       "Cc field is longer than 2000 characters"},
      {"subject", "ann@client.test", "", std::string(201, 's'), "", inv.invoice.id,
       "subject is longer than 200 characters"},
      {"body", "ann@client.test", "", "", std::string(10001, 'm'), inv.invoice.id,
       "message text is longer than 10000 characters"},
      {"the invoice before the lengths", "ann@client.test", "", std::string(201, 's'), "", 0,
       "no invoice selected to send"},
      {"blank around the limit is not counted", "  ann@client.test  ",
       "  " + std::string(2000, 'c') + "  ", "", "", 9999, "invoice not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SendInvoiceInput in{c.invoiceId, c.to, c.cc, c.subject, c.body};
    auto sent = svc.SendInvoice(in);
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().message, c.message);
  }
  SendStatementInput st;
  st.filter = statements::Filter{customer, "2024-01-01", "2024-03-31"};
  st.to = "ann@client.test";
  // Statements have the same limit on the message text as invoices.
  st.bodyText = std::string(10001, 'm');
  EXPECT_EQ(svc.SendStatement(st).error().message, "message text is longer than 10000 characters");
  EXPECT_EQ(renders, 0);
  EXPECT_THAT(server->Events(), IsEmpty());
}

TEST_F(SendTest, SendStatementAndTestSendCheckInOrder) {
  SendStatementInput st;
  st.filter = statements::Filter{customer, "2024-01-01", "2024-03-31"};
  st.to = " ";
  // From here one thing is put right at a time, so each message names the next check in line:
  // recipient, business name, SMTP host.
  EXPECT_EQ(svc.SendStatement(st).error().message, "enter an email address to send to");
  st.to = "a@client.test";
  company("");
  EXPECT_EQ(svc.SendStatement(st).error().message,
            "add your business name first — Settings → Business");
  company("Acme");
  EXPECT_EQ(svc.SendStatement(st).error().message, "SMTP not configured — open Settings → Email");
  EXPECT_EQ(svc.TestSend().error().message, "SMTP not configured — open Settings → Email");

  configure("starttls", "starttls");
  set("EMAIL_FROM_EMAIL", "");
  // A test send names the missing From address, whereas an invoice in the same state gets the
  // general "SMTP not configured" message.
  EXPECT_EQ(svc.TestSend().error().message, "add a From address in Settings → Email");
  set("EMAIL_FROM_EMAIL", "not an address");
  EXPECT_THAT(svc.TestSend().error().message, StartsWith("set from: "));
  set("EMAIL_FROM_EMAIL", "zoe@design.test");

  ledgora::testing::LockDefaultKeyring();
  // Both sends finish and the keyring is unlocked before their errors are checked, so a failed
  // check cannot leave it locked.
  auto statementLocked = svc.SendStatement(st);
  auto testLocked = svc.TestSend();
  ledgora::testing::UnlockDefaultKeyring();
  EXPECT_THAT(statementLocked.error().message,
              StartsWith("couldn't read the SMTP password from the system keychain: "));
  EXPECT_THAT(testLocked.error().message,
              StartsWith("couldn't read the SMTP password from the system keychain: "));
  EXPECT_EQ(renders, 0);

  // The password can be read again, so the unknown customer is now what stops the send.
  st.filter.customerId = 9999;
  auto missing = svc.SendStatement(st);
  ASSERT_FALSE(missing);
  EXPECT_THAT(missing.error().message, HasSubstr("customer not found"));
  EXPECT_THAT(server->Events(), IsEmpty());
}

TEST_F(SendTest, UnsafeConnectionsAndSignInsAreRefusedAndNothingIsRecorded) {
  struct Case {
    std::string name, flavour, encryption, password;
    bool trustTestCa;
    std::string message;  // exact, or a prefix when it ends in "…"
  } cases[] = {
      {"STARTTLS required but not offered", "plainbasic", "starttls", kPassword, true,
       "send: the mail server does not offer STARTTLS, so the password and the message would "
       "travel unencrypted — choose TLS, or no encryption only on a network you trust, in "
       "Settings → Email"},
      {"PLAIN and LOGIN never in the clear", "plainbasic", "none", kPassword, true,
       "send: the mail server only offers sign-in methods that send the password unencrypted "
       "(LOGIN PLAIN) — choose STARTTLS or TLS in Settings → Email"},
      {"username set but no AUTH offered", "noauth", "none", kPassword, true,
       "send: the mail server does not offer sign-in (AUTH) here, but a username is set — check "
       "the host, port and encryption, or clear the username, in Settings → Email"},
      {"certificate for another host", "wrongname", "starttls", kPassword, true,
       "send: SSL: no alternative certificate subject name matches target host name "
       "'127.0.0.1'"},
      {"certificate from an unknown CA", "starttls", "starttls", kPassword, false,
       "send: SSL certificate problem: unable to get local issuer certificate"},
      {"TLS expected, plain text found", "plainbasic", "tls", kPassword, true, "send: …"},
      {"wrong password", "tls", "tls", "wrong-secret", true,
       "send: Login denied (the server said: 535 5.7.8 Authentication credentials invalid)"},
  };
  auto inv = addInvoice(customer);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server->Clear();
    configure(c.flavour, c.encryption, kUser, c.password);
    // Set again for each row, because the transport options stay on the service and one row's
    // empty CA file would otherwise carry over to the next.
    svc.transport.caFile = c.trustTestCa ? server->CaFile() : "";
    auto sent = svc.SendInvoice(invoiceTo(inv.invoice.id));
    ASSERT_FALSE(sent);
    // The ellipsis takes three bytes in UTF-8, so cutting three leaves "send: " as the prefix to
    // look for.
    if (c.message.ends_with("…"))
      EXPECT_THAT(sent.error().message, StartsWith(c.message.substr(0, c.message.size() - 3)));
    else
      EXPECT_EQ(sent.error().message, c.message);
    // Error text reaches the user and may be logged, so the password must not be quoted in it.
    EXPECT_EQ(sent.error().message.find(c.password), std::string::npos);
    EXPECT_THAT(server->Messages(), IsEmpty());
    // The wrong-password row does reach sign-in, so attempts are allowed, but they must run over
    // TLS and must fail.
    for (const auto& e : server->Events("auth")) {
      EXPECT_TRUE(e["tls"].get<bool>()) << e.dump();
      EXPECT_FALSE(e["success"].get<bool>()) << e.dump();
    }
  }
  EXPECT_EQ(invoiceStatus(inv.invoice.id), "draft");
  for (const auto& s : summaries()) EXPECT_THAT(s, ::testing::Not(HasSubstr("emailed")));
}

TEST_F(SendTest, LineBreaksAndBadAddressesAreRefusedBeforeConnecting) {
  configure("starttls", "starttls");
  auto inv = addInvoice(customer);
  struct Case {
    std::string to, cc, subject, message;
  } cases[] = {
      {"ann@client.test", "", "Invoice\r\nBcc: spy@evil.test",
       "the subject must be on one line — remove the line break and send again"},
      {"ann@client.test", "", "Invoice\nBcc: spy@evil.test",
       "the subject must be on one line — remove the line break and send again"},
      {"ann@client.test\r\nBcc: spy@evil.test", "", "",
       "\"ann@client.test\\r\\nBcc: spy@evil.test\" in To is not an email address — correct it "
       "and send again"},
      {"ann@client.test", "cara@client.test, nobody", "",
       "\"nobody\" in Cc is not an email address — correct it and send again"},
      {"ann@client.test, Ann <ann@", "", "",
       "\"Ann <ann@\" in To is not an email address — correct it and send again"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.to + " | " + c.cc + " | " + c.subject);
    auto in = invoiceTo(inv.invoice.id, c.to);
    in.cc = c.cc;
    in.subject = c.subject;
    auto sent = svc.SendInvoice(in);
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().message, c.message);
  }
  set("EMAIL_FROM_NAME", "Zoë\nBcc: spy@evil.test");
  // The name is written to the settings directly, not through SaveConfig, so the check has to be
  // made again at sending time.
  EXPECT_EQ(svc.TestSend().error().message,
            "set from: the From name must be on one line — correct it in Settings → Email");
  EXPECT_THAT(server->Events(), IsEmpty());
  EXPECT_EQ(invoiceStatus(inv.invoice.id), "draft");
}

// A loopback port whose accept queue is full: the kernel drops new
// connection requests, so connecting hangs as it does behind a firewall.
class UnreachablePort {
 public:
  // Fills the queue by opening connections that are not accepted, until one of them fails to
  // complete.
  UnreachablePort() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The port in addr is still zero, which makes the kernel choose a free one. getsockname below
    // reads back which, and the connects need that address.
    EXPECT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&addr), len), 0);
    // A backlog of zero asks for the shortest queue, but the kernel may still let a connection or
    // so complete, hence the loop below.
    EXPECT_EQ(listen(listener_, 0), 0);
    EXPECT_EQ(getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    port_ = ntohs(addr.sin_port);
    for (int i = 0; i < 8 && !stuck_; ++i) {
      // The socket is non-blocking so that connect returns at once. A blocking one would hang this
      // constructor on the very condition it is trying to create.
      int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      // The descriptors are kept open until destruction, since closing one could make room in the
      // queue and let a later connection through.
      fillers_.push_back(fd);
      connect(fd, reinterpret_cast<sockaddr*>(&addr), len);
      pollfd p{fd, POLLOUT, 0};
      // A finished connect makes the socket writable. If poll returns 0, nothing happened within
      // 200 ms, so the queue is taken as full and the loop ends.
      stuck_ = poll(&p, 1, 200) == 0;
    }
  }
  ~UnreachablePort() {
    for (int fd : fillers_) close(fd);
    close(listener_);
  }
  int Port() const { return port_; }
  // False if eight connections all got an answer. In that case the port would not hang, so users
  // have to check this first.
  bool Stuck() const { return stuck_; }

 private:
  int listener_ = -1;
  int port_ = 0;
  bool stuck_ = false;
  std::vector<int> fillers_;
};

TEST_F(SendTest, ATimeOutNamesTheLimitThatRanOut) {
  const std::string kConnect =
      "couldn't connect to the mail server within 1 second — check the host and port in "
      "Settings → Email";
  UnreachablePort unreachable;
  // Without a full queue the two rows that use this port would connect and test something else.
  ASSERT_TRUE(unreachable.Stuck());
  // A row makes the limit it is about the smallest of the three, so that one runs out first. With
  // a 20 s deadline, a 10 s connect limit and a 1 s reply limit, for example, the message must
  // speak of a reply within 1 second. The 1500 ms deadline must be shown as "1.5 seconds". With
  // "tls" the server does take the TCP connection, but the handshake counts towards the connect
  // limit, so that row expects the same text as a failed connection.
  struct Case {
    std::string name, flavour, encryption;
    int port;  // 0: the flavour's
    int deadlineMs, connectMs, responseS;
    std::string message;
  } cases[] = {
      {"no greeting within the reply limit", "silent", "none", 0, 20000, 10000, 1,
       "the mail server didn't reply within 1 second — check the host, port and encryption in "
       "Settings → Email"},
      {"no greeting before STARTTLS within two seconds", "silent", "starttls", 0, 20000, 10000, 2,
       "the mail server didn't reply within 2 seconds — check the host, port and encryption in "
       "Settings → Email"},
      {"no TLS handshake within the connect limit", "silent", "tls", 0, 20000, 1000, 10, kConnect},
      {"no TCP connection within the connect limit", "", "none", unreachable.Port(), 20000, 1000,
       10, kConnect},
      {"the whole send over its deadline", "silent", "starttls", 0, 1500, 10000, 10,
       "the mail server stopped responding after 1.5 seconds — check the host and port in "
       "Settings → Email"},
      {"the deadline before the connect limit", "", "none", unreachable.Port(), 1000, 10000, 10,
       "the mail server stopped responding after 1 second — check the host and port in "
       "Settings → Email"},
  };
  auto inv = addInvoice(customer);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Saving needs some flavour's port even when the row has its own, so "silent" fills in and the
    // next line replaces the port.
    configure(c.flavour.empty() ? "silent" : c.flavour, c.encryption);
    if (c.port) set("EMAIL_SMTP_PORT", std::to_string(c.port));
    svc.transport.deadline = std::chrono::milliseconds(c.deadlineMs);
    svc.transport.connectLimit = std::chrono::milliseconds(c.connectMs);
    svc.transport.responseLimit = std::chrono::seconds(c.responseS);
    auto sent = svc.SendInvoice(invoiceTo(inv.invoice.id));
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().message, c.message);
    // Whichever limit ran out, callers can recognise a timeout by its kind without reading the
    // message.
    EXPECT_EQ(sent.error().kind, ErrorKind::Deadline);
  }
  EXPECT_EQ(invoiceStatus(inv.invoice.id), "draft");
  EXPECT_THAT(server->Messages(), IsEmpty());
}

TEST_F(SendTest, AnEmailThatWentOutButCouldNotBeRecordedSaysSo) {
  configure("starttls", "starttls");
  auto inv = addInvoice(customer);
  // The trigger matches the summary text, so creating invoices still logs normally and just the
  // entry for a delivered email fails.
  database->Read([](db::Conn& c) {
    auto done = c.Exec(
        "CREATE TRIGGER refuse_sent_rows BEFORE INSERT ON activity_log "
        "WHEN NEW.summary LIKE '%emailed to%' BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
    ASSERT_TRUE(done) << done.error().message;
  });
  auto sent = svc.SendInvoice(invoiceTo(inv.invoice.id));
  ASSERT_FALSE(sent);
  EXPECT_THAT(sent.error().message, StartsWith("the email was sent, but recording it failed: "));
  EXPECT_THAT(sent.error().message, HasSubstr("disk is full"));
  // The message has left and cannot be recalled, which is why the error must say so: a user who
  // took it for a plain failure would send it twice.
  EXPECT_EQ(server->Messages().size(), 1u);
  // The status stays "draft" too, so a failed activity entry does not leave the invoice half
  // recorded.
  EXPECT_EQ(invoiceStatus(inv.invoice.id), "draft");
}

TEST_F(SendTest, PasswordsStayOutOfTheDatabaseLogAndActivityAfterSending) {
  configure("tls", "tls");
  auto inv = addInvoice(customer);
  ASSERT_TRUE(svc.SendInvoice(invoiceTo(inv.invoice.id)));
  ASSERT_TRUE(svc.TestSend());
  // Saving a second password covers the failure path as well: the sign-in error is produced,
  // returned and then logged on purpose, and none of these may leak it.
  configure("tls", "tls", kUser, "wrong-secret");
  EXPECT_FALSE(svc.TestSend());
  logging::Error("a failed send", {{"err", svc.TestSend().error()}});
  // Both items have to be std::string, because a braced list with a plain literal beside kPassword
  // would not give the loop a single type.
  for (const auto& secret : {kPassword, std::string("wrong-secret")})
    EXPECT_THAT(placesHolding(secret), IsEmpty()) << secret;
}

TEST_F(SendTest, ParallelSendsEachDeliverTheirOwnInvoice) {
  configure("tls", "tls");
  std::vector<invoices::Detail> invoices;
  // Created one after another before the threads start, so client 0 belongs to INV-0001 and client
  // 3 to INV-0004.
  for (int i = 0; i < 4; ++i) invoices.push_back(addInvoice(customer));
  // Sized in advance so that each thread writes to its own element, which needs no lock and moves
  // no memory.
  std::vector<Status> results(invoices.size());
  std::vector<std::thread> threads;
  for (size_t i = 0; i < invoices.size(); ++i)
    threads.emplace_back([&, i] {
      // The index is captured by value. By reference, a thread could read it after the loop had
      // moved on and send another thread's invoice.
      results[i] = svc.SendInvoice(
          invoiceTo(invoices[i].invoice.id, "client" + std::to_string(i) + "@client.test"));
    });
  // The joins come before the first ASSERT, since returning early with a running std::thread in
  // the vector would end the process.
  for (auto& t : threads) t.join();

  for (size_t i = 0; i < invoices.size(); ++i) {
    ASSERT_TRUE(results[i]) << results[i].error().message;
    EXPECT_EQ(invoiceStatus(invoices[i].invoice.id), "sent");
  }
  auto messages = server->Messages();
  ASSERT_EQ(messages.size(), invoices.size());
  // Messages arrive in no fixed order. The set sorts the recipient and number pairs, so they can
  // be compared with a fixed list.
  std::set<std::string> pairs;
  for (const auto& m : messages) {
    const auto& a = m["parsed"]["attachments"][0];
    std::string name = a["filename"];
    // Drops the four characters of ".pdf", so "INV-0001.pdf" gives "INV-0001". The PDF expected
    // for that number then shows that name and content belong together.
    std::string number = name.substr(0, name.size() - 4);
    EXPECT_TRUE(Base64Decode(a["data"]) == fakePdf("invoice " + number)) << name;
    pairs.insert(m["rcptTos"][0].get<std::string>() + " " + number);
  }
  EXPECT_THAT(pairs, ElementsAre("client0@client.test INV-0001", "client1@client.test INV-0002",
                                 "client2@client.test INV-0003", "client3@client.test INV-0004"));
}

TEST(SmtpClient, ImplicitTlsOnPort25GoesTo465AndOtherwiseKeepsThePort) {
  // Port 25 is replaced for "tls" alone, because implicit TLS is served on 465. Another port such
  // as 2465 is taken as deliberate and kept. An unknown encryption value gives a plain smtp URL,
  // and an IPv6 host gets brackets so that its colons are not read as the start of the port.
  struct Case {
    std::string encryption, host;
    int64_t port;
    std::string urlStart;
  } cases[] = {
      {"tls", "mail.example.test", 25, "smtps://mail.example.test:465/"},
      {"tls", "mail.example.test", 2465, "smtps://mail.example.test:2465/"},
      {"starttls", "mail.example.test", 25, "smtp://mail.example.test:25/"},
      {"none", "mail.example.test", 25, "smtp://mail.example.test:25/"},
      {"bogus", "mail.example.test", 587, "smtp://mail.example.test:587/"},
      {"starttls", "::1", 587, "smtp://[::1]:587/"},
  };
  for (const auto& c : cases) {
    Config config;
    config.host = c.host;
    config.port = c.port;
    config.encryption = c.encryption;
    auto client = buildClient("", config, Transport{});
    ASSERT_TRUE(client) << client.error().message;
    EXPECT_THAT(client->Url(), StartsWith(c.urlStart));
  }
  // The host is placed into a URL, where "/" and "?" would begin a path and a query. It is
  // therefore refused when the client is built.
  Config bad;
  bad.host = "mail.example.test/evil?x";
  bad.port = 587;
  auto refused = buildClient("", bad, Transport{});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message,
            "build client: \"mail.example.test/evil?x\" is not a host name");
}

}  // namespace
}  // namespace ledgora::email::testing
