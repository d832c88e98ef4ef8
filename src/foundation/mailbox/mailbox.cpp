/*
 * Reads one mail address, bare or in angle brackets after an optional display name, and returns
 * the name and address or a message about the first problem. The text passes a character check
 * first; then a cursor moves left to right, gathering words until something else appears. An @
 * there makes the words the local part, a < makes them the display name. The reading methods share
 * the cursor and leave it just past what they accepted, so the order of their calls is the grammar
 * and nothing backtracks.
 */
#include "mailbox/mailbox.h"

#include <cstring>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "base/text.h"

namespace ledgora::mailbox {
namespace {

bool isAtext(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  // strchr also matches the terminating zero of its string, so without the first test a NUL byte
  // would count as an address character.
  return c != 0 && std::strchr("!#$%&'*+-/=?^_`{|}~", c) != nullptr;
}

bool isWsp(char c) {
  return c == ' ' || c == '\t';
}

bool isAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

bool isDotAtom(std::string_view s) {
  if (s.empty() || s.front() == '.' || s.back() == '.') return false;
  for (size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c == '.') {
      // The last character is known not to be a dot, so s[i + 1] is inside the view here.
      if (s[i + 1] == '.') return false;
    } else if (!isAtext(c)) {
      return false;
    }
  }
  return true;
}

// Bytes of the character at s[i] (1 for a stray byte).
size_t charLength(std::string_view s, size_t i) {
  size_t next = i;
  text::NextCodePoint(s, next);
  return next - i;
}

tl::unexpected<Error> invalid(std::string message) {
  return Fail(std::move(message), ErrorKind::Invalid);
}

// Header injection and look-alike tricks are stopped before any parsing.
Status checkCharacters(std::string_view s) {
  if (s.find_first_of("\r\n") != std::string_view::npos) {
    return invalid("line breaks are not allowed");
  }
  // Must precede the byte tests below: in valid UTF-8, 0xE2 and 0xC2 can only start a character,
  // so a match cannot begin in the middle of one.
  if (!text::IsValidUtf8(s)) return invalid("the text is not valid UTF-8");
  for (size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    auto next = i + 1 < s.size() ? static_cast<unsigned char>(s[i + 1]) : 0;
    auto third = i + 2 < s.size() ? static_cast<unsigned char>(s[i + 2]) : 0;
    // The UTF-8 forms of U+2028 and U+2029, the Unicode line and paragraph separators.
    if (c == 0xE2 && next == 0x80 && (third == 0xA8 || third == 0xA9)) {
      return invalid("line breaks are not allowed");
    }
    bool c0 = c < 0x20 && c != '\t';
    // U+0080 to U+009F, the second control range, take two bytes in UTF-8 and start with 0xC2. Tab
    // is let through above because the parser treats it as white space.
    bool c1 = c == 0xC2 && next >= 0x80 && next <= 0x9F;
    if (c0 || c == 0x7F || c1) return invalid("control characters are not allowed");
  }
  return Ok();
}

// A piece of a display name or local part. The quoted flag is kept because quoted text may hold
// characters a plain local part may not; spaceBefore is also set when just a comment stood in
// between.
struct Word {
  std::string text;  // quoted strings without their quotes and escapes
  bool quoted = false;
  bool spaceBefore = false;
};

// Serves one Run, as the cursor is not reset. It holds a view, so the text must outlive it.
class Parser {
 public:
  explicit Parser(std::string_view s) : s_(s) {}

  Result<Mailbox> Run() {
    TRY(skipCfws());
    if (atEnd()) return invalid("the address is empty");
    std::vector<Word> words;
    size_t lastEnd = i_;
    bool commentBeforeStop = false;
    while (true) {
      commentBeforeStop = TRY(skipCfws());
      if (atEnd()) break;
      bool spaceBefore = i_ > lastEnd;
      if (peek() == '"') {
        words.push_back(TRY(quoted()));
      } else if (isWordChar(peek())) {
        // The run may hold dots in odd places and non-ASCII letters, which a display name may
        // have; localPart refuses them if the words turn out to be an address.
        words.push_back(Word{atomRun(), false});
      } else {
        break;
      }
      words.back().spaceBefore = spaceBefore;
      lastEnd = i_;
    }
    bool spaceBeforeStop = i_ > lastEnd;

    if (atEnd()) return invalid("the address is missing the @ sign");
    switch (peek()) {
      case '@':
        if (commentBeforeStop) return invalid("comments are not allowed inside the address");
        return bareAddress(words, spaceBeforeStop);
      case '<':
        return angleAddress(words);
      default:
        return unexpected();
    }
  }

 private:
  bool atEnd() const { return i_ >= s_.size(); }
  char peek() const { return s_[i_]; }
  void skipWsp() {
    while (!atEnd() && isWsp(peek())) ++i_;
  }
  // White space and comments, which may nest and escape a character with a
  // backslash. Says whether there was a comment.
  Result<bool> skipCfws() {
    bool comment = false;
    while (true) {
      skipWsp();
      if (atEnd() || peek() != '(') return comment;
      comment = true;
      int depth = 0;
      // The cursor is on the opening parenthesis, so the first pass raises depth to 1 and the loop
      // ends at its matching partner.
      do {
        if (atEnd()) return invalid("a comment in parentheses is not closed");
        char c = peek();
        if (c == '\\') {
          // c still holds the backslash, so the escaped character is stepped over below without
          // touching depth: (a\)b) is one comment.
          ++i_;
          if (atEnd()) return invalid("a comment in parentheses is not closed");
        } else if (c == '(') {
          ++depth;
        } else if (c == ')') {
          --depth;
        }
        i_ += charLength(s_, i_);
      } while (depth > 0);
    }
  }

  bool restIsWsp() const {
    for (size_t k = i_; k < s_.size(); ++k)
      if (!isWsp(s_[k])) return false;
    return true;
  }
  static bool isWordChar(char c) {
    auto u = static_cast<unsigned char>(c);
    return isAtext(u) || u == '.' || u >= 0x80;
  }

  std::string atomRun() {
    size_t start = i_;
    while (!atEnd() && isWordChar(peek())) ++i_;
    return std::string(s_.substr(start, i_ - start));
  }

  // Opening quote at the cursor; a backslash takes the next character as is.
  Result<Word> quoted() {
    ++i_;
    Word w{"", true};
    while (true) {
      if (atEnd()) return invalid("a quoted string is not closed");
      char c = peek();
      if (c == '"') {
        ++i_;
        return w;
      }
      if (c == '\\') {
        // The next character is copied without being tested, so an escaped quote does not end the
        // string. The backslash itself is dropped.
        ++i_;
        if (atEnd()) return invalid("a quoted string is not closed");
      }
      size_t len = charLength(s_, i_);
      w.text.append(s_.substr(i_, len));
      i_ += len;
    }
  }

  // The character at the cursor, named in a message about it.
  tl::unexpected<Error> unexpected() const {
    // Needs a character at the cursor, since peek does not check for the end; callers test that
    // first.
    switch (peek()) {
      case ',':
      case ';':
        return invalid("only one address is allowed");
      case ':':
        return invalid("address groups are not allowed");
      case '(':
        return invalid("comments are not allowed inside the address");
      case ')':
        return invalid("parentheses are unbalanced");
      case '<':
      case '>':
        return invalid("angle brackets are unbalanced");
      case '[':
      case ']':
        return invalid("square brackets are unbalanced");
      case '@':
        return invalid("the address has more than one @ sign");
      default: {
        size_t len = charLength(s_, i_);
        return invalid(fmt::format("unexpected character {}", text::Quote(s_.substr(i_, len))));
      }
    }
  }

  // What follows the mailbox may only be white space and comments.
  Status expectEnd() {
    TRY(skipCfws());
    if (atEnd()) return Ok();
    char c = peek();
    // These have a more precise message of their own: a comma after a complete address reports
    // that only one is allowed.
    if (c == ',' || c == ';' || c == ':' || c == '(' || c == ')' || c == '>' || c == ']' ||
        c == '@')
      return unexpected();
    return invalid("unexpected text after the address");
  }

  Result<std::string> localPart(const Word& w) {
    if (w.text.empty()) return invalid("the address has nothing before the @ sign");
    if (!isAscii(w.text)) return invalid("non-ASCII characters are not allowed in the address");
    if (!w.quoted) {
      if (!isDotAtom(w.text)) return invalid("the part before the @ sign has a misplaced dot");
      return w.text;
    }
    if (isDotAtom(w.text)) return w.text;
    std::string out = "\"";
    for (char c : w.text) {
      // quoted() removed the escapes, so they are put back for the two characters that would break
      // the quoted form.
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
    return out;
  }

  // Cursor just past the @ sign.
  Result<std::string> domain() {
    // Tested before the single white space case below, so "a@ " is told that the domain is missing
    // rather than that a space is misplaced.
    if (atEnd() || restIsWsp()) return invalid("the address has nothing after the @ sign");
    char c = peek();
    if (isWsp(c)) return invalid("white space is not allowed in the address");
    if (c == '[') {
      size_t start = i_++;
      while (!atEnd() && peek() != ']') {
        auto u = static_cast<unsigned char>(peek());
        if (u >= 0x80) return invalid("non-ASCII characters are not allowed in the address");
        if (isWsp(peek())) return invalid("white space is not allowed in the address");
        if (u == '[' || u == '\\') return unexpected();
        ++i_;
      }
      if (atEnd()) return invalid("square brackets are unbalanced");
      ++i_;
      // A length of two is just the pair of brackets. The returned text keeps them.
      if (i_ - start == 2) return invalid("the domain literal is empty");
      return std::string(s_.substr(start, i_ - start));
    }
    if (!isWordChar(c)) {
      if (c == '>' || c == ',' || c == ';')
        return invalid("the address has nothing after the @ sign");
      return unexpected();
    }
    auto d = atomRun();
    if (!isAscii(d)) return invalid("non-ASCII characters are not allowed in the address");
    if (!isDotAtom(d)) return invalid("the domain has a misplaced dot");
    return d;
  }

  Result<Mailbox> bareAddress(const std::vector<Word>& words, bool spaceBeforeAt) {
    if (words.empty()) return invalid("the address has nothing before the @ sign");
    for (size_t k = 1; k < words.size(); ++k) {
      if (words[k].spaceBefore) {
        return invalid("a display name must be followed by the address in angle brackets");
      }
    }
    if (words.size() > 1) {
      return invalid("the part before the @ sign must be a dot-atom or one quoted string");
    }
    if (spaceBeforeAt) return invalid("white space is not allowed in the address");
    auto local = TRY(localPart(words[0]));
    ++i_;
    auto dom = TRY(domain());
    TRY(expectEnd());
    return Mailbox{"", local + "@" + dom};
  }

  Result<Mailbox> angleAddress(const std::vector<Word>& words) {
    std::string name;
    for (size_t k = 0; k < words.size(); ++k) {
      // Words are joined by one space whatever stood between them, so comments and runs of spaces
      // vanish: Ann (work) Lee becomes Ann Lee.
      if (k > 0) name += ' ';
      name += words[k].text;
    }
    // From here to the closing bracket skipCfws is not called, so white space and comments inside
    // the brackets are refused.
    ++i_;
    if (atEnd()) return invalid("angle brackets are unbalanced");
    Word local;
    char c = peek();
    if (c == '"') {
      local = TRY(quoted());
    } else if (isWordChar(c)) {
      local.text = atomRun();
    } else if (c == '>') {
      return invalid("the angle brackets hold no address");
    } else if (c == '@') {
      return invalid("the address has nothing before the @ sign");
    } else if (isWsp(c)) {
      return invalid("white space is not allowed in the address");
    } else {
      return unexpected();
    }
    if (atEnd() || peek() == '>') return invalid("the address is missing the @ sign");
    if (isWsp(peek())) return invalid("white space is not allowed in the address");
    if (peek() != '@') return unexpected();
    // The local part is judged after the @ has been seen, so <joe> is reported as missing its @
    // sign.
    auto localText = TRY(localPart(local));
    ++i_;
    auto dom = TRY(domain());
    if (atEnd()) return invalid("angle brackets are unbalanced");
    if (isWsp(peek())) return invalid("white space is not allowed in the address");
    if (peek() != '>') return unexpected();
    ++i_;
    TRY(expectEnd());
    return Mailbox{name, localText + "@" + dom};
  }

  std::string_view s_;
  size_t i_ = 0;
};

}  // namespace

Result<Mailbox> Parse(std::string_view text) {
  // Covers the whole text, so a control character inside a comment fails too, although comments
  // are dropped from the result.
  TRY(checkCharacters(text));
  return Parser(text).Run();
}

}  // namespace ledgora::mailbox
