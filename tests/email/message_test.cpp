/*
 * Tests how addresses are split, how a message is built and how its date is written. Messages go
 * through buildMessage and are then read back by ParseMessage, so what counts is what an
 * independent parser sees and not the exact bytes chosen. built() is the path for messages that
 * should succeed and adds checks on their form; tests of refusals, recipients or several
 * attachments call buildMessage directly. Sender details come from sender(), whose defaults are
 * valid, so a test changes just the part it is about.
 */
#include "email/message.h"

#include <chrono>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "email/email.h"
#include "mail_tools.h"

namespace ledgora::email {
namespace {

using testing::Base64Decode;
using ::testing::ElementsAre;
using testing::ParseMessage;

Config sender(std::string name = "Acme Studio", std::string address = "billing@acme.test") {
  Config c;
  c.fromName = std::move(name);
  c.fromEmail = std::move(address);
  return c;
}

// Besides returning the parsed message, this fails the test if the parser reports a defect or
// finds a line break that isn't a full CRLF. A refused message is recorded as a failure and gives
// a null json.
nlohmann::json built(std::string_view to, std::string_view cc, std::string_view subject,
                     std::string_view body, const Config& config = sender(),
                     std::string_view name = "", const std::string& bytes = "") {
  auto msg = buildMessage(to, cc, subject, body, config, name, bytes);
  EXPECT_TRUE(msg) << msg.error().message;
  if (!msg) return {};
  auto parsed = ParseMessage(msg->data);
  EXPECT_EQ(parsed["defects"], nlohmann::json::array()) << msg->data;
  EXPECT_EQ(parsed["bareLineBreaks"], 0);
  return parsed;
}

TEST(SplitAddrs, SplitsAtCommasTrimsAndDropsEmptyEntries) {
  EXPECT_THAT(splitAddrs(" a@x.test ,, b@y.test,"), ElementsAre("a@x.test", "b@y.test"));
  EXPECT_THAT(splitAddrs("Zoë <z@x.test>"), ElementsAre("Zoë <z@x.test>"));
  EXPECT_TRUE(splitAddrs("").empty());
  EXPECT_TRUE(splitAddrs(" , ,").empty());
}

TEST(SplitAddrs, CommasInsideOneAddressDoNotSplitIt) {
  // A comma separates entries only outside quotes, comments, angle brackets and square brackets.
  // Comments nest, so the inner ")" in "(Doe (Accounts, EU), Jane)" doesn't end the outer one. A
  // backslash protects the next character: \" keeps the quote open, whereas in \\" the backslash
  // itself is escaped and the quote closes. In the last case the quote is never closed, so the
  // whole text stays one entry.
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {R"("Doe, Jane" <jane@example.com>, bob@example.com)",
       {R"("Doe, Jane" <jane@example.com>)", "bob@example.com"}},
      {"jane@example.com (Doe, Jane), bob@example.com",
       {"jane@example.com (Doe, Jane)", "bob@example.com"}},
      {"jane@example.com (Doe (Accounts, EU), Jane),bob@example.com",
       {"jane@example.com (Doe (Accounts, EU), Jane)", "bob@example.com"}},
      {R"("Doe \", Jane" <jane@example.com>, "Roe, \\" <r@example.com>)",
       {R"("Doe \", Jane" <jane@example.com>)", R"("Roe, \\" <r@example.com>)"}},
      {R"(jane@example.com (a \) b, c), bob@example.com)",
       {R"(jane@example.com (a \) b, c))", "bob@example.com"}},
      {R"(Jane <"j,ane"@example.com>, bob@[192.0.2.1,x])",
       {R"(Jane <"j,ane"@example.com>)", "bob@[192.0.2.1,x]"}},
      {R"("Doe, Jane <jane@example.com>, bob@example.com)",
       {R"("Doe, Jane <jane@example.com>, bob@example.com)"}},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(splitAddrs(text), want) << text;
}

TEST(BuildMessage, NamesAndCommentsWithCommasStayWithTheirAddress) {
  auto msg = buildMessage(R"("Doe, Jane" <jane@example.com>, bob@example.com)",
                          "cara@example.com (Lee, Cara)", "Hello", "Body", sender(), "", "");
  ASSERT_TRUE(msg) << msg.error().message;
  // Recipients are bare addresses, without name or comment, those of To first and those of Cc
  // after them.
  EXPECT_THAT(msg->recipients,
              ElementsAre("jane@example.com", "bob@example.com", "cara@example.com"));
  auto parsed = ParseMessage(msg->data);
  EXPECT_EQ(parsed["to"],
            nlohmann::json::parse(R"([{"name":"Doe, Jane","address":"jane@example.com"},
                                                   {"name":"","address":"bob@example.com"}])"));
}

TEST(BuildMessage, EveryNonEmptyToAndCcEntryBecomesARecipient) {
  // The doubled comma and the outer blanks test that empty entries are dropped rather than refused
  // as bad addresses.
  auto msg = buildMessage("ann@x.test,, \"Bob B.\" <bob@y.test> ", "Cara <cara@z.test>", "Hello",
                          "Body", sender(), "", "");
  ASSERT_TRUE(msg) << msg.error().message;
  EXPECT_EQ(msg->from, "billing@acme.test");
  EXPECT_THAT(msg->recipients, ElementsAre("ann@x.test", "bob@y.test", "cara@z.test"));

  auto parsed = ParseMessage(msg->data);
  EXPECT_EQ(parsed["to"], nlohmann::json::parse(R"([{"name":"","address":"ann@x.test"},
                                                   {"name":"Bob B.","address":"bob@y.test"}])"));
  EXPECT_EQ(parsed["cc"], nlohmann::json::parse(R"([{"name":"Cara","address":"cara@z.test"}])"));
  EXPECT_EQ(parsed["from"],
            nlohmann::json::parse(R"([{"name":"Acme Studio","address":"billing@acme.test"}])"));
}

TEST(BuildMessage, AnAddressTheParserRefusesFailsTheWholeMessageNamingIt) {
  struct Case {
    std::string to, cc, message;
  } cases[] = {
      {"ann@x.test, not an address", "",
       "\"not an address\" in To is not an email address — correct it and send again"},
      {"ann@x.test", "cara@z.test, bob@",
       "\"bob@\" in Cc is not an email address — correct it "
       "and send again"},
      {"ann@x.test; bob@y.test", "",
       "\"ann@x.test; bob@y.test\" in To is not an email address — correct it and send again"},
      {"ann@x.test\r\nBcc: spy@evil.test", "",
       "\"ann@x.test\\r\\nBcc: spy@evil.test\" in To is not an email address — correct it and "
       "send again"},
      {"\"Ann\r\nBcc: spy@evil.test\" <ann@x.test>", "",
       "\"\\\"Ann\\r\\nBcc: spy@evil.test\\\" <ann@x.test>\" in To is not an email address — "
       "correct it and send again"},
  };
  for (const auto& c : cases) {
    auto msg = buildMessage(c.to, c.cc, "Hi", "Body", sender(), "", "");
    ASSERT_FALSE(msg) << c.to;
    EXPECT_EQ(msg.error().message, c.message);
  }
}

TEST(BuildMessage, LineBreaksInTheSubjectOrSenderNameCanNeverAddAHeader) {
  auto subject =
      buildMessage("ann@x.test", "", "Invoice\r\nBcc: spy@evil.test", "Body", sender(), "", "");
  ASSERT_FALSE(subject);
  EXPECT_EQ(subject.error().message,
            "the subject must be on one line — remove the line break and send again");
  // A line feed without a carriage return is refused as well; looking for the full CRLF pair
  // wouldn't be enough.
  auto lone = buildMessage("ann@x.test", "", "Invoice\nX-Evil: 1", "Body", sender(), "", "");
  ASSERT_FALSE(lone);

  // Here it is a lone carriage return, in the From name. The "set from:" prefix tells the user
  // that the setting is at fault and not the message just typed.
  auto name =
      buildMessage("ann@x.test", "", "Hi", "Body", sender("Acme\rBcc: spy@evil.test"), "", "");
  ASSERT_FALSE(name);
  EXPECT_EQ(name.error().message,
            "set from: the From name must be on one line — correct it in Settings → Email");

  auto from = buildMessage("ann@x.test", "", "Hi", "Body",
                           sender("Acme", "billing@acme.test\r\nBcc: spy@evil.test"), "", "");
  ASSERT_FALSE(from);
  EXPECT_THAT(from.error().message, ::testing::StartsWith("set from: "));
}

TEST(BuildMessage, TheFromAddressMustBeABareAddress) {
  // The address parses correctly but brings its own name, while the name belongs in fromName.
  auto named = buildMessage("ann@x.test", "", "Hi", "Body",
                            sender("Acme", "Acme <billing@acme.test>"), "", "");
  ASSERT_FALSE(named);
  EXPECT_EQ(named.error().message,
            "set from: the From address must be an address alone, without a name");
  auto empty = buildMessage("ann@x.test", "", "Hi", "Body", sender("Acme", ""), "", "");
  ASSERT_FALSE(empty);
  EXPECT_THAT(empty.error().message, ::testing::StartsWith("set from: "));
}

TEST(BuildMessage, SubjectsReadBackExactlyAndKeepHeaderLinesShort) {
  // The samples cover plain text, a trailing blank, accented letters, characters of three and four
  // bytes, repeated blanks and text without any blank. The one containing =?UTF-8?B?SGk=?= already
  // looks like an encoded word; written unchanged, a reader would decode that part to "Hi".
  const std::string subjects[] = {
      "Invoice INV-0007 from Acme",
      "Invoice INV-0007 from ",
      "Rechnung für Müller – März",
      "請求書 INV-0001 "
      "のご送付（株式会社テスト）お支払い期限は月末です。よろしくお願いいたします。",
      "Emoji 🧾💸 and more emoji "
      "🧾💸🧾💸🧾💸🧾💸🧾💸🧾💸🧾💸🧾💸🧾💸🧾💸",
      "A long plain subject that goes on and on well past seventy-eight characters in a single "
      "line without any need for encoding at all",
      "Looks encoded =?UTF-8?B?SGk=?= but is plain text",
      "Spaces  kept   as   typed",
      std::string(120, 'x'),
  };
  for (const auto& s : subjects) {
    auto parsed = built("ann@x.test", "", s, "Body");
    EXPECT_EQ(parsed["subject"], s);
    EXPECT_LE(parsed["longestHeaderLine"].get<int>(), 998) << s;
    // 998 characters is the hard limit for a line and 78 the recommended one. A header can be
    // folded only at a blank, so the 120 x's can't meet the shorter limit and are held to the
    // longer one.
    if (s.find(' ') != std::string::npos) {
      EXPECT_LE(parsed["longestHeaderLine"].get<int>(), 78) << s;
    }
  }
}

TEST(BuildMessage, DisplayNamesReadBackExactly) {
  // A comma or quote in a name has to be quoted or encoded, or the parser would split the address
  // there or end the name early. The long Japanese name must be spread over several lines without
  // breaking a character apart.
  const std::string names[] = {
      "Acme Studio",
      "Acme, Inc.",
      "O'Brien \"Bob\" \\ Partners",
      "Zoë Müller-Łukasiewicz",
      "株式会社テスト 経理部 御中 とても長い会社名のテスト 株式会社テスト 経理部",
      "=?UTF-8?B?SGk=?=",
  };
  for (const auto& n : names) {
    auto parsed = built("ann@x.test", "", "Hi", "Body", sender(n));
    // Stops before the indexing below if the header didn't parse into a list.
    ASSERT_TRUE(parsed["from"].is_array()) << n;
    EXPECT_EQ(parsed["from"][0]["name"], n);
    EXPECT_EQ(parsed["from"][0]["address"], "billing@acme.test");
    EXPECT_LE(parsed["longestHeaderLine"].get<int>(), 78) << n;
  }
}

TEST(BuildMessage, TheBodyIsUtf8TextThatReadsBackWithLineEndsNormalised) {
  // A CRLF and a lone CR each read back as one line end, and a missing final one is added: "Zeile
  // drei" returns as "Zeile drei\n". Lines of dots, trailing blanks and a leading "From " must
  // survive unchanged, since mail transport treats such lines specially.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"Hi,\n\nPlease find attached invoice INV-0001.\n\nThank you,\nAcme\n",
       "Hi,\n\nPlease find attached invoice INV-0001.\n\nThank you,\nAcme\n"},
      {"Grüße aus Köln — 100 € = 100 EUR\r\nZeile zwei\rZeile drei",
       "Grüße aus Köln — 100 € = 100 EUR\nZeile zwei\nZeile drei\n"},
      {".\n..leading dots\n.", ".\n..leading dots\n.\n"},
      {"trailing blanks   \nand a tab\t\n", "trailing blanks   \nand a tab\t\n"},
      {std::string(300, 'a') + " " + std::string(200, '=') + "\n",
       std::string(300, 'a') + " " + std::string(200, '=') + "\n"},
      {"From the start of a line\n", "From the start of a line\n"},
  };
  for (const auto& c : cases) {
    auto parsed = built("ann@x.test", "", "Hi", c.in);
    EXPECT_EQ(parsed["body"], c.out);
    EXPECT_EQ(parsed["bodyCharset"], "utf-8");
    // The line of 300 a's, a blank and 200 equals signs is 501 characters long, so this holds only
    // if the transfer encoding breaks it up; the comparison above shows that the reader joins it
    // again.
    EXPECT_LE(parsed["longestLine"].get<int>(), 78);
  }
}

TEST(BuildMessage, TheAttachmentArrivesByteForByteUnderItsName) {
  std::string bytes;
  // 40 rounds of 256 values make 10240 bytes, enough for many encoded lines, with every byte value
  // meeting different neighbours.
  for (int round = 0; round < 40; ++round)
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  bytes += "%PDF-1.4\r\n.\r\n";  // an SMTP end marker inside the data

  // The names grow from plain to accented, overlong and Japanese ones. The last three can't be
  // written as a simple parameter within 78 characters, so they need encoding, splitting or both.
  const std::string names[] = {
      "INV-0001.pdf",
      "Statement A_B_ Ltd 2024-01-01 to 2024-03-31.pdf",
      "Statement Müller _ Söhne GmbH 2024-01-01 to 2024-03-31.pdf",
      "Statement " + std::string(90, 'L') + " 2024-01-01 to 2024-03-31.pdf",
      "Statement 株式会社テスト 経理部 御中 とても長い会社名のテスト 2024-01-01 to 2024-03-31.pdf",
  };
  for (const auto& name : names) {
    auto parsed = built("ann@x.test", "", "Invoice", "See attached.", sender(), name, bytes);
    EXPECT_EQ(parsed["contentType"], "multipart/mixed");
    EXPECT_EQ(parsed["body"], "See attached.\n");
    ASSERT_EQ(parsed["attachments"].size(), 1u) << name;
    const auto& a = parsed["attachments"][0];
    // The name is given twice, as the attachment's file name and with its content type, and both
    // must read back in full because mail programs differ in which one they use.
    EXPECT_EQ(a["filename"], name);
    EXPECT_EQ(a["contentTypeName"], name);
    EXPECT_EQ(a["contentType"], "application/pdf");
    EXPECT_EQ(a["disposition"], "attachment");
    EXPECT_EQ(a["transferEncoding"], "base64");
    // Compared with == inside EXPECT_TRUE, so a failure doesn't print thousands of raw bytes.
    EXPECT_TRUE(Base64Decode(a["data"].get<std::string>()) == bytes) << name;
    EXPECT_LE(parsed["longestLine"].get<int>(), 78) << name;
  }
}

TEST(BuildMessage, AnInvoiceAndItsEInvoiceArriveInOrderEachWithItsType) {
  // Both contents hold bytes outside ASCII, and the two types differ, so a single fixed type for
  // all attachments would fail the test.
  const std::string pdf = "%PDF-1.7\n\x01\xff", xml = "<?xml version=\"1.0\"?>\n<a>ü</a>\n";
  auto msg = buildMessage("ann@x.test", "", "Invoice", "See attached.", sender(),
                          {{"INV-0001.pdf", pdf}, {"INV-0001.xml", xml}});
  ASSERT_TRUE(msg) << msg.error().message;
  auto parsed = ParseMessage(msg->data);
  EXPECT_EQ(parsed["defects"], nlohmann::json::array());
  EXPECT_EQ(parsed["body"], "See attached.\n");
  ASSERT_EQ(parsed["attachments"].size(), 2u);
  const auto& first = parsed["attachments"][0];
  const auto& second = parsed["attachments"][1];
  EXPECT_EQ(first["filename"], "INV-0001.pdf");
  EXPECT_EQ(first["contentType"], "application/pdf");
  EXPECT_TRUE(Base64Decode(first["data"].get<std::string>()) == pdf);
  EXPECT_EQ(second["filename"], "INV-0001.xml");
  EXPECT_EQ(second["contentType"], "application/xml");
  EXPECT_TRUE(Base64Decode(second["data"].get<std::string>()) == xml);
}

TEST(BuildMessage, WithoutAttachmentBytesTheMessageIsPlainText) {
  // The empty bytes decide, not the name: "unused.pdf" is given and yet no attachment appears.
  auto parsed = built("ann@x.test", "", "Hi", "Just text", sender(), "unused.pdf", "");
  EXPECT_EQ(parsed["contentType"], "text/plain");
  EXPECT_TRUE(parsed["attachments"].empty());
}

TEST(BuildMessage, CarriesADateAndAUniqueMessageId) {
  auto before = std::chrono::system_clock::now();
  auto first = buildMessage("ann@x.test", "", "Hi", "Body", sender(), "", "");
  auto second = buildMessage("ann@x.test", "", "Hi", "Body", sender(), "", "");
  ASSERT_TRUE(first && second);
  auto a = ParseMessage(first->data), b = ParseMessage(second->data);

  double sent = a["dateParsed"].get<double>();
  double now = std::chrono::duration<double>(before.time_since_epoch()).count();
  // The header carries whole seconds, so the date may lie up to a second before the moment taken
  // above; the rest of the 5 seconds allows for a slow machine.
  EXPECT_NEAR(sent, now, 5.0);
  EXPECT_EQ(a["mimeVersion"], "1.0");
  // The part after the @ is the domain of the From address, here acme.test.
  EXPECT_THAT(a["messageId"].get<std::string>(), ::testing::MatchesRegex("<[^<>@ ]+@acme\\.test>"));
  // Both messages were built from the same arguments, so the id can't be derived from the content
  // alone.
  EXPECT_NE(a["messageId"], b["messageId"]);
}

TEST(FormatDate, WritesRfc5322DatesInEnglishWhateverTheLocale) {
  using namespace std::chrono;
  // Day, hour, minute and second are all below ten, so missing zero padding would show in each of
  // them.
  auto t = sys_days{2024y / March / 9} + 7h + 5min + 3s;
  EXPECT_EQ(formatDate(t), "Sat, 09 Mar 2024 07:05:03 +0000");
}

}  // namespace
}  // namespace ledgora::email
