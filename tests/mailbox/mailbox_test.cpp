/*
 * Runs Parse over tables of mailbox texts and checks both what it returns and what it refuses. One
 * table pairs an input with the expected display name and address, and the other pairs an input
 * with the exact error message. A final test feeds a parsed address back into Parse to show that
 * the result is stable. The tables share no state, so a case can be added anywhere within its own
 * table.
 */
#include <string>

#include <gtest/gtest.h>

#include "mailbox/mailbox.h"

namespace ledgora::mailbox {
namespace {

// One input that must parse, with the two parts expected from it. An empty name means that the
// input gives no display name or gives an empty quoted one.
struct Accepted {
  std::string input;
  std::string name;
  // The normalized address, which can differ from the input: "john"@example.com loses its quotes
  // because john needs none, while "john doe"@example.com keeps them for the space.
  std::string address;
};

// Quotes stay where the unquoted text would not be a valid dot-atom, as with the double dot in
// "a..b", and a backslash before an ordinary character goes, so "a\b" becomes ab. In an unquoted
// display name a run of white space shrinks to one space. A comment counts as white space there,
// which is why Bob(the builder)Smith gives "Bob Smith" and not "BobSmith".
TEST(MailboxParse, AcceptsBareAndNamedMailboxesAndSplitsNameFromAddress) {
  // The encoded word =?utf-8?q?J=C3=B6rg?= is expected back undecoded. A change that decodes names
  // has to update that row.
  const Accepted cases[] = {
      {"a@b.c", "", "a@b.c"},
      {"  first.last+tag@mail.example.org\t", "", "first.last+tag@mail.example.org"},
      {"user@localhost", "", "user@localhost"},
      {"o'brien!#$%&*=?^_`{|}~-/@example.com", "", "o'brien!#$%&*=?^_`{|}~-/@example.com"},
      {"a@[192.0.2.1]", "", "a@[192.0.2.1]"},
      {"a@[IPv6:2001:db8::1]", "", "a@[IPv6:2001:db8::1]"},
      {"\"john doe\"@example.com", "", "\"john doe\"@example.com"},
      {"\"john\"@example.com", "", "john@example.com"},
      {R"("a\"b\\c"@example.com)", "", R"("a\"b\\c"@example.com)"},
      {R"("a\b"@example.com)", "", "ab@example.com"},
      {"\"a..b\"@example.com", "", "\"a..b\"@example.com"},
      {"Jane Doe <jane@example.com>", "Jane Doe", "jane@example.com"},
      {"Jane   Doe\t<jane@example.com>  ", "Jane Doe", "jane@example.com"},
      {"Jane<jane@example.com>", "Jane", "jane@example.com"},
      {"<jane@example.com>", "", "jane@example.com"},
      {"\"Doe, Jane\" <jane@example.com>", "Doe, Jane", "jane@example.com"},
      {R"("Jane \"JD\" Doe" <jane@example.com>)", "Jane \"JD\" Doe", "jane@example.com"},
      {"\"\" <jane@example.com>", "", "jane@example.com"},
      {"John Q. Public <john@example.com>", "John Q. Public", "john@example.com"},
      {"Jörg Müller <joerg@example.de>", "Jörg Müller", "joerg@example.de"},
      {"\"日本 太郎\" <taro@example.jp>", "日本 太郎", "taro@example.jp"},
      {"Team <\"sales desk\"@example.com>", "Team", "\"sales desk\"@example.com"},
      {"=?utf-8?q?J=C3=B6rg?= <j@example.de>", "=?utf-8?q?J=C3=B6rg?=", "j@example.de"},
      // Comments stand where white space may and are dropped.
      {"bob@x.com (Bob)", "", "bob@x.com"},
      {"bob@x.com(Bob)", "", "bob@x.com"},
      {"(Bob) bob@x.com", "", "bob@x.com"},
      {"  (work)bob@x.com (Bob)\t(second) ", "", "bob@x.com"},
      {"Bob (the builder) Smith <bob@x.com>", "Bob Smith", "bob@x.com"},
      {"Bob(the builder)Smith<bob@x.com>", "Bob Smith", "bob@x.com"},
      {"Bob <bob@x.com> (work)", "Bob", "bob@x.com"},
      {"(sales) \"Doe, Jane\" (desk) <jane@x.com>", "Doe, Jane", "jane@x.com"},
      {"bob@x.com (Bob (nested (twice)) Smith)", "", "bob@x.com"},
      {R"(bob@x.com (a \) and a \( stay inside))", "", "bob@x.com"},
      {"bob@x.com (Zoë 日本, <not@an.address>; @)", "", "bob@x.com"},
      {"bob@x.com ()", "", "bob@x.com"},
  };
  for (const auto& c : cases) {
    // Adds the input to the output of a failing check, since the checks in the loop look the same
    // for each row.
    SCOPED_TRACE(c.input);
    auto got = Parse(c.input);
    // ASSERT leaves the test function here, so the lines below do not read a name or address from
    // a result that holds an error. The rows after a failed one are then not run.
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(got->name, c.name);
    EXPECT_EQ(got->address, c.address);
  }
}

// One input that must be refused, with the reason the user is told.
struct Refused {
  std::string input;
  // The full text of the message and not a part of it, so rewording an error in Parse means
  // editing this table as well.
  std::string message;
};

TEST(MailboxParse, RefusesWhatIsNotExactlyOneCleanMailboxAndSaysWhy) {
  // The row with a NUL byte builds its string with an explicit length of 6, because a plain
  // literal would end at the NUL and test just "a". The bytes E2 80 A8 are U+2028, which counts as
  // a line break, while C2 85 is U+0085, which counts as a control character.
  const Refused cases[] = {
      // Empty parts.
      {"", "the address is empty"},
      {"   ", "the address is empty"},
      {"a@", "the address has nothing after the @ sign"},
      {"a@   ", "the address has nothing after the @ sign"},
      {"Jane <a@>", "the address has nothing after the @ sign"},
      {"@b.c", "the address has nothing before the @ sign"},
      {"\"\"@b.c", "the address has nothing before the @ sign"},
      {"Jane <@b.c>", "the address has nothing before the @ sign"},
      {"Jane <>", "the angle brackets hold no address"},
      {"a@[]", "the domain literal is empty"},
      {"Jane Doe", "the address is missing the @ sign"},
      {"Jane <jane>", "the address is missing the @ sign"},
      // More than one address, groups, comments.
      {"a@b.c, d@e.f", "only one address is allowed"},
      {"Jane <a@b.c>, Joe <d@e.f>", "only one address is allowed"},
      {"Doe, Jane <jane@example.com>", "only one address is allowed"},
      {"a@b.c;", "only one address is allowed"},
      {"friends: a@b.c;", "address groups are not allowed"},
      // Comments inside the address, and unbalanced ones.
      {"bob(Bob)@x.com", "comments are not allowed inside the address"},
      {"bob @(Bob) x.com", "white space is not allowed in the address"},
      {"bob@(Bob)x.com", "comments are not allowed inside the address"},
      {"Bob <(work)bob@x.com>", "comments are not allowed inside the address"},
      {"Bob <bob@x.com(work)>", "comments are not allowed inside the address"},
      {"bob@x.com (Bob", "a comment in parentheses is not closed"},
      {"bob@x.com (Bob (nested)", "a comment in parentheses is not closed"},
      {"bob@x.com (Bob \\)", "a comment in parentheses is not closed"},
      {"(Bob bob@x.com", "a comment in parentheses is not closed"},
      {"bob@x.com (Bob))", "parentheses are unbalanced"},
      {"bob@x.com )", "parentheses are unbalanced"},
      {"Bob) <bob@x.com>", "parentheses are unbalanced"},
      {"(a@b.c) (d@e.f)", "the address is empty"},
      {"a@b@c", "the address has more than one @ sign"},
      {"Jane <a@b@c>", "the address has more than one @ sign"},
      // Unbalanced quoting and brackets.
      {"Jane <a@b.c", "angle brackets are unbalanced"},
      {"Jane <", "angle brackets are unbalanced"},
      {"Jane a@b.c>", "a display name must be followed by the address in angle brackets"},
      {"a@b.c>", "angle brackets are unbalanced"},
      {"Jane <a@b.c>>", "angle brackets are unbalanced"},
      {"Jane <<a@b.c>>", "angle brackets are unbalanced"},
      {"a@[1.2.3.4", "square brackets are unbalanced"},
      {"\"Jane <a@b.c>", "a quoted string is not closed"},
      {"\"john@b.c", "a quoted string is not closed"},
      {"\"a\\", "a quoted string is not closed"},
      // Line breaks and control characters, wherever they are.
      {"a@b.c\r\nBcc: x@y.z", "line breaks are not allowed"},
      {"Jane\n <a@b.c>", "line breaks are not allowed"},
      {"\"Ja\rne\" <a@b.c>", "line breaks are not allowed"},
      {"Jane\xE2\x80\xA8 <a@b.c>", "line breaks are not allowed"},
      {std::string("a\0@b.c", 6), "control characters are not allowed"},
      {"\"Ja\x07ne\" <a@b.c>", "control characters are not allowed"},
      {"a@b.c\x7F", "control characters are not allowed"},
      {"Jane\xC2\x85 <a@b.c>", "control characters are not allowed"},
      {"Jane \xFF <a@b.c>", "the text is not valid UTF-8"},
      // Non-ASCII belongs to the display name only.
      {"jörg@example.de", "non-ASCII characters are not allowed in the address"},
      {"j@exämple.de", "non-ASCII characters are not allowed in the address"},
      {"\"jörg\"@example.de", "non-ASCII characters are not allowed in the address"},
      {"Jörg <jörg@example.de>", "non-ASCII characters are not allowed in the address"},
      {"j@[1.2.3.ä]", "non-ASCII characters are not allowed in the address"},
      // Dots, white space and stray text.
      {".a@b.c", "the part before the @ sign has a misplaced dot"},
      {"a.@b.c", "the part before the @ sign has a misplaced dot"},
      {"a..b@c.d", "the part before the @ sign has a misplaced dot"},
      {"a@b..c", "the domain has a misplaced dot"},
      {"a@b.c.", "the domain has a misplaced dot"},
      {"a @b.c", "white space is not allowed in the address"},
      {"a@ b.c", "white space is not allowed in the address"},
      {"Jane < a@b.c>", "white space is not allowed in the address"},
      {"Jane <a@b.c >", "white space is not allowed in the address"},
      {"Jane <a @b.c>", "white space is not allowed in the address"},
      {"john doe@example.com", "a display name must be followed by the address in angle brackets"},
      {"\"a\".b@example.com", "the part before the @ sign must be a dot-atom or one quoted string"},
      {"a@b.c d", "unexpected text after the address"},
      {"Jane <a@b.c> d", "unexpected text after the address"},
      {"a@b.c <d@e.f>", "unexpected text after the address"},
      {"a\\b@c.d", "unexpected character \"\\\\\""},
      {"Jane <a@b.c\">", "unexpected character \"\\\"\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    auto got = Parse(c.input);
    // The streamed text is evaluated only when the assertion fails, that is when a value is
    // present, so reading name and address here is valid.
    ASSERT_FALSE(got) << "parsed as name=" << got->name << " address=" << got->address;
    EXPECT_EQ(got.error().message, c.message);
    // The kind is checked apart from the wording because callers can branch on it.
    EXPECT_EQ(got.error().kind, ErrorKind::Invalid);
  }
}

TEST(MailboxParse, ParsedAddressParsesBackToItself) {
  // The sender hands the address to SMTP and headers as is, so its canonical
  // form must itself be one valid mailbox.
  const char* inputs[] = {"\"john doe\"@example.com", R"("a\"b"@x.org)", "\"plain\"@x.org",
                          R"(Team <"a\\b c"@x.org>)"};
  for (const char* input : inputs) {
    SCOPED_TRACE(input);
    auto first = Parse(input);
    ASSERT_TRUE(first) << first.error().message;
    // Only the address goes in, without the display name that came with it.
    auto again = Parse(first->address);
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_EQ(again->address, first->address);
    // Empty for the Team input too, since its name was not part of the text parsed the second
    // time.
    EXPECT_EQ(again->name, "");
  }
}

}  // namespace
}  // namespace ledgora::mailbox
