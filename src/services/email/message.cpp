/*
 * Turns typed recipients, a subject, a body and attachments into an SMTP envelope and a finished
 * MIME text with CRLF line ends. buildMessage parses the sender and the address fields into
 * MessageParts, and composeMessage checks those parts for line breaks before it writes any header.
 * The header encoders take a `used` column count, so that the first line leaves room for what
 * already stands on it. Failures come back as Result errors, so a caller gets either a whole
 * message or none.
 */
#include "email/message.h"

#include <array>
#include <ctime>
#include <random>

#include <fmt/format.h>

#include "base/text.h"
#include "email/email.h"

namespace ledgora::email {
namespace {

constexpr size_t kLineLimit = 78;  // recommended header line length
// The blank after the line break marks the next line as a continuation of the same header. It
// takes up one column, which the length sums below allow for.
constexpr const char* kFold = "\r\n ";

bool hasLineBreak(std::string_view s) {
  return s.find_first_of("\r\n") != std::string_view::npos;
}

// Tabs and other control characters fail as well as bytes above 0x7e. Empty text passes, so
// callers that care about it test for it themselves.
bool printableAscii(std::string_view s) {
  for (unsigned char c : s)
    if (c < 0x20 || c > 0x7e) return false;
  return true;
}

// Characters that may stand in a display name without quotes. The dot is not among them, so a name
// such as "J. Doe" ends up quoted.
bool atext(unsigned char c) {
  if (std::isalnum(c)) return true;
  return std::string_view("!#$%&'*+-/=?^_`{|}~").find(static_cast<char>(c)) !=
         std::string_view::npos;
}

// Length of the UTF-8 sequence that starts with this byte; a stray byte
// counts as one so invalid text still splits somewhere.
size_t sequenceLength(std::string_view s, size_t i) {
  unsigned char c = s[i];
  size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 1;
  // A sequence cut off by the end of the text is taken one byte at a time, which also keeps the
  // loop below inside the view.
  if (i + n > s.size()) return 1;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xc0) != 0x80) return 1;
  return n;
}

// Three bytes become four characters, and a short tail is padded with "=". The single byte "M"
// (0x4D) gives the indexes 19 and 16, hence "TQ==".
std::string base64(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (i < bytes.size()) {
    uint32_t v = uint8_t(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= uint8_t(bytes[i + 1]) << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// RFC 2047 "B" words of at most 75 characters, never splitting a character,
// separated by folding white space (which decoders drop between words). The
// first word also fits beside the `used` columns already on its line.
std::string encodedWords(std::string_view text, size_t used) {
  // Base64 grows in steps of three bytes to four characters, so the room is rounded down to whole
  // groups. A full 75 leaves 63 characters, or 15 groups: 45 bytes of text and a word of 72
  // characters. The room must be at least 12 or the subtraction wraps; the test on `used` below
  // keeps it at 18 or more.
  auto maxBytes = [](size_t room) {
    size_t chars = std::min<size_t>(room, 75) - 12;  // "=?UTF-8?B?" and "?="
    return chars / 4 * 3;
  };
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    // After "Subject: " `used` is 9, which leaves 69 columns: 57 for base64, so 14 groups or 42
    // bytes. Later words follow a fold and lose just its one blank.
    size_t limit = out.empty() && used + 18 <= kLineLimit ? maxBytes(kLineLimit - used)
                                                          : maxBytes(kLineLimit - 1);
    size_t end = i;
    while (end < text.size()) {
      size_t n = sequenceLength(text, end);
      // The test on `end > i` accepts the first character whatever its size, so each pass moves
      // forward and the outer loop ends.
      if (end + n - i > limit && end > i) break;
      end += n;
    }
    if (!out.empty()) out += kFold;
    out += "=?UTF-8?B?" + base64(text.substr(i, end - i)) + "?=";
    i = end;
  }
  return out;
}

std::string quoteString(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// `used` matters just for a name that has to be encoded; the address itself is appended whole and
// not folded.
std::string formatMailbox(const mailbox::Mailbox& m, size_t used) {
  if (m.name.empty()) return m.address;
  return encodePhrase(m.name, used) + " <" + m.address + ">";
}

// An address-list header with one mailbox per line.
std::string addressHeader(std::string_view name, const std::vector<mailbox::Mailbox>& list) {
  std::string out = std::string(name) + ": ";
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out += std::string(",") + kFold;
    // The first mailbox starts after the header name, colon and blank, so at column 4 for "To";
    // the others start after the single blank of a fold.
    out += formatMailbox(list[i], i == 0 ? name.size() + 2 : 1);
  }
  return out + "\r\n";
}

// A MIME parameter: quoted when it is short ASCII, otherwise RFC 2231 with
// numbered continuations so that no line grows past the limit.
std::string mimeParam(std::string_view key, std::string_view value) {
  std::string single = std::string(key) + "=" + quoteString(value);
  // The two extra columns are the fold's blank before the parameter and a ";" that may follow it.
  if (printableAscii(value) && 1 + single.size() + 1 <= kLineLimit)
    return std::string(";") + kFold + single;

  bool extended = !printableAscii(value);
  // The value as pieces that must not be split: characters, or %XX escapes.
  std::vector<std::string> pieces;
  // Extended values are escaped byte by byte, so "é" becomes the two pieces %C3 and %A9. The
  // characters *, ' and % are left out of the plain set because they have a meaning of their own
  // in this syntax.
  for (unsigned char c : value) {
    if (!extended)
      pieces.push_back(c == '"' || c == '\\' ? std::string{'\\', char(c)}
                                             : std::string(1, char(c)));
    else if (std::isalnum(c) ||
             std::string_view("!#$&+-.^_`|~").find(char(c)) != std::string_view::npos)
      pieces.push_back(std::string(1, char(c)));
    else
      pieces.push_back(fmt::format("%{:02X}", c));
  }
  std::string out;
  size_t next = 0;
  for (int index = 0; next < pieces.size() || index == 0; ++index) {
    // The trailing "*" marks a section as percent-encoded, and the character set is named in
    // section 0 alone. A long ASCII file name gives filename*0="...", filename*1="..." and so on.
    std::string name = fmt::format("{}*{}{}=", key, index, extended ? "*" : "");
    if (extended && index == 0) name += "UTF-8''";
    // A fold blank before, the quotes around plain text, a ";" after.
    size_t room = kLineLimit - 1 - name.size() - 1 - (extended ? 0 : 2);
    std::string chunk;
    while (next < pieces.size() && chunk.size() + pieces[next].size() <= room)
      chunk += pieces[next++];
    out += std::string(";") + kFold + name + (extended ? chunk : "\"" + chunk + "\"");
  }
  return out;
}

// Goes by the file name's ending in any letter case, not by the bytes; other endings get the
// generic binary type.
std::string contentType(std::string_view name) {
  auto lower = text::ToLowerAscii(name);
  if (lower.ends_with(".pdf")) return "application/pdf";
  if (lower.ends_with(".xml")) return "application/xml";
  return "application/octet-stream";
}

// The last line gets its CRLF too, so a boundary written straight after it starts on a line of its
// own. 76 characters carry 57 bytes.
std::string base64Lines(std::string_view bytes) {
  std::string encoded = base64(bytes), out;
  for (size_t i = 0; i < encoded.size(); i += 76) out += encoded.substr(i, 76) + "\r\n";
  return out;
}

// Gives two digits for each byte asked for, so 16 yields 32. The generator is per thread, so
// concurrent sends need no lock.
std::string randomHex(size_t bytes) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  std::string out;
  for (size_t i = 0; i < bytes; ++i) out += fmt::format("{:02x}", unsigned(rng() & 0xff));
  return out;
}

// Searches from the right because a quoted local part may itself contain an "@".
std::string domainOf(std::string_view address) {
  auto at = address.rfind('@');
  return at == std::string_view::npos ? "localhost" : std::string(address.substr(at + 1));
}

}  // namespace

// Walks the text once, tracking whether it is inside quotes, a comment or brackets, and cuts at
// commas outside all three. If one of these is left open, the rest of the text stays in a single
// entry for the mailbox parser to judge.
std::vector<std::string> splitAddrs(std::string_view text) {
  std::vector<std::string> out;
  auto take = [&](std::string_view part) {
    part = text::Trim(part);
    if (!part.empty()) out.emplace_back(part);
  };
  // Commas inside a quoted name, a comment, an address in angle brackets
  // or a domain literal belong to that address.
  bool quoted = false;
  int comment = 0;
  char closing = 0;  // '>' or ']' while inside one
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Skips the escaped character, so \" does not end a quoted name and \) does not close a
    // comment.
    if ((quoted || comment > 0) && c == '\\') {
      ++i;
    } else if (quoted) {
      quoted = c != '"';
    } else if (comment > 0) {
      // Comments nest, so this is a depth: "(a (b) c)" runs 1, 2, 1, 0.
      comment += c == '(' ? 1 : c == ')' ? -1 : 0;
    } else if (closing) {
      // `closing` stays set while a quote inside the brackets is read, so a ">" between those
      // quotes does not end the address.
      if (c == closing)
        closing = 0;
      else if (c == '"')
        quoted = true;
    } else if (c == '"') {
      quoted = true;
    } else if (c == '(') {
      comment = 1;
    } else if (c == '<' || c == '[') {
      closing = c == '<' ? '>' : ']';
    } else if (c == ',') {
      take(text.substr(start, i - start));
      start = i + 1;
    }
  }
  // The last entry has no comma after it. After a trailing comma this part is empty and take drops
  // it.
  take(text.substr(std::min(start, text.size())));
  return out;
}

Error badAddress(std::string_view header, std::string_view address) {
  return Error{fmt::format("{} in {} is not an email address — correct it and send again",
                           text::Quote(address), header),
               ErrorKind::Invalid};
}

// The display name has its own setting, so a name inside the address setting is refused rather
// than one of the two being silently chosen.
Result<mailbox::Mailbox> fromMailbox(const Config& config) {
  auto parsed = mailbox::Parse(config.fromEmail);
  if (!parsed) return tl::unexpected(Wrap("set from", parsed.error()));
  if (!parsed->name.empty())
    return Fail("set from: the From address must be an address alone, without a name",
                ErrorKind::Invalid);
  if (hasLineBreak(config.fromName))
    return Fail("set from: the From name must be on one line — correct it in Settings → Email",
                ErrorKind::Invalid);
  return mailbox::Mailbox{config.fromName, parsed->address};
}

// Stops at the first entry that fails and names it. Blank text gives an empty list, not an error,
// which is what lets Cc be left out; duplicates are kept.
Result<std::vector<mailbox::Mailbox>> parseRecipients(std::string_view text,
                                                      std::string_view header) {
  std::vector<mailbox::Mailbox> out;
  for (const auto& entry : splitAddrs(text)) {
    auto parsed = mailbox::Parse(entry);
    if (!parsed) return tl::unexpected(badAddress(header, entry));
    out.push_back(*parsed);
  }
  return out;
}

Result<Message> buildMessage(std::string_view to, std::string_view cc, std::string_view subject,
                             std::string_view body, const Config& config,
                             std::vector<Attachment> attachments,
                             std::chrono::system_clock::time_point date) {
  MessageParts parts;
  parts.date = date;
  parts.from = TRY(fromMailbox(config));
  parts.to = TRY(parseRecipients(to, "To"));
  parts.cc = TRY(parseRecipients(cc, "Cc"));
  parts.subject = std::string(subject);
  parts.body = std::string(body);
  // Attachments without bytes are dropped, so the overload below can be called with empty bytes to
  // send a message that has none.
  for (auto& a : attachments)
    if (!a.bytes.empty()) parts.attachments.push_back(std::move(a));
  return composeMessage(parts);
}

Result<Message> buildMessage(std::string_view to, std::string_view cc, std::string_view subject,
                             std::string_view body, const Config& config,
                             std::string_view attachmentName, const std::string& attachmentBytes,
                             std::chrono::system_clock::time_point date) {
  return buildMessage(to, cc, subject, body, config,
                      {Attachment{std::string(attachmentName), attachmentBytes}}, date);
}

std::string encodeUnstructured(std::string_view text, size_t used) {
  // Plain text containing "=?" is encoded as well, since a mail reader could otherwise decode it
  // as an encoded word.
  bool plain = printableAscii(text) && text.find("=?") == std::string_view::npos;
  if (plain) {
    // Fold before blanks; a word too long for any line needs encoding.
    std::string out;
    size_t lineLength = used;
    size_t i = 0;
    while (i < text.size()) {
      // Searching from i + 1 keeps each blank at the front of the word after it: "Invoice 7 due"
      // splits into "Invoice", " 7" and " due". A fold then just puts CRLF before that blank, and
      // unfolding restores the exact text.
      size_t next = text.find(' ', i + 1);
      if (next == std::string_view::npos) next = text.size();
      auto segment = text.substr(i, next - i);
      if (lineLength + segment.size() > kLineLimit && i > 0 && segment.front() == ' ') {
        out += "\r\n";
        lineLength = 0;
      }
      out += segment;
      lineLength += segment.size();
      i = next;
    }
    bool fits = true;
    size_t start = 0, col = used;
    // Measures each finished line, with k == out.size() closing the last one. 998 is the hard
    // limit on a mail line without its CRLF; text that breaks it falls through to encoded words,
    // which can be split anywhere between characters.
    for (size_t k = 0; k <= out.size(); ++k) {
      if (k == out.size() || out[k] == '\r') {
        if (col + (k - start) > 998) fits = false;
        start = k + 2;
        col = 0;
      }
    }
    if (fits) return out;
  }
  return encodedWords(text, used);
}

// Chooses the lightest form that keeps the name intact: Jane Doe stays bare, "Doe, Jane" is quoted
// for its comma, and non-ASCII or more than 60 characters becomes encoded words, which can fold.
std::string encodePhrase(std::string_view text, size_t used) {
  if (printableAscii(text) && text.find("=?") == std::string_view::npos && text.size() <= 60) {
    // Blanks at the ends or doubled inside would not survive in an unquoted name, so they force
    // quotes.
    bool atoms = !text.empty() && text.front() != ' ' && text.back() != ' ' &&
                 text.find("  ") == std::string_view::npos;
    for (unsigned char c : text)
      if (c != ' ' && !atext(c)) atoms = false;
    return atoms ? std::string(text) : quoteString(text);
  }
  return encodedWords(text, used);
}

std::string quotedPrintable(std::string_view text) {
  // One logical line at a time; every kind of line end becomes CRLF.
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      lines.push_back(text.substr(start, i - start));
      // CRLF counts as one line end; without this skip it would produce an extra empty line.
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  // Text that ends with a line end has no further line.
  if (start < text.size() || lines.empty()) lines.push_back(text.substr(start));

  std::string out;
  for (auto line : lines) {
    std::string encodedLine;
    size_t col = 0;
    for (size_t i = 0; i < line.size(); ++i) {
      unsigned char c = line[i];
      // A blank or tab at the end of a line becomes =20 or =09, because trailing white space can
      // be stripped on the way.
      bool last = i + 1 == line.size();
      std::string piece;
      // A leading dot is encoded so no relay can mistake it for the end.
      if ((c >= 33 && c <= 126 && c != '=' && !(c == '.' && col == 0)) ||
          ((c == ' ' || c == '\t') && !last))
        piece = std::string(1, char(c));
      else
        piece = fmt::format("={:02X}", c);
      // 75 characters and the "=" of the soft break make the 76 that quoted-printable allows.
      // Pieces are added whole, so an =XX escape is not cut in two.
      if (col + piece.size() > 75) {
        encodedLine += "=\r\n";
        col = 0;
        // This dot was judged harmless mid-line, but the soft break has just moved it to the start
        // of a line.
        if (piece == ".") piece = "=2E";
      }
      encodedLine += piece;
      col += piece.size();
    }
    out += encodedLine + "\r\n";
  }
  return out;
}

// Works in UTC, and the names come from fixed tables because mail dates are in English whatever
// the locale. The Unix epoch gives "Thu, 01 Jan 1970 00:00:00 +0000".
std::string formatDate(std::chrono::system_clock::time_point t) {
  static constexpr std::array<const char*, 7> kDays = {"Sun", "Mon", "Tue", "Wed",
                                                       "Thu", "Fri", "Sat"};
  static constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::time_t seconds = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  return fmt::format("{}, {:02d} {} {:04d} {:02d}:{:02d}:{:02d} +0000", kDays[tm.tm_wday],
                     tm.tm_mday, kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                     tm.tm_sec);
}

Result<Message> composeMessage(const MessageParts& parts) {
  // Every header value below comes from the user; a line break in one would
  // let it write headers of its own.
  if (hasLineBreak(parts.subject))
    return Fail("the subject must be on one line — remove the line break and send again",
                ErrorKind::Invalid);
  // The error quotes the name when there is one, otherwise the address.
  auto checkMailbox = [](const mailbox::Mailbox& m, std::string_view header) -> Status {
    if (hasLineBreak(m.name) || hasLineBreak(m.address))
      return tl::unexpected(badAddress(header, m.name.empty() ? m.address : m.name));
    return Ok();
  };
  if (hasLineBreak(parts.from.name) || hasLineBreak(parts.from.address))
    return Fail("set from: the From name must be on one line — correct it in Settings → Email",
                ErrorKind::Invalid);
  for (const auto& m : parts.to) TRY(checkMailbox(m, "To"));
  for (const auto& m : parts.cc) TRY(checkMailbox(m, "Cc"));
  for (const auto& a : parts.attachments)
    if (hasLineBreak(a.name))
      return Fail("the attachment name must be on one line", ErrorKind::Invalid);

  Message msg;
  msg.from = parts.from.address;
  // The envelope holds bare addresses; Client::Send adds the angle brackets.
  for (const auto& m : parts.to) msg.recipients.push_back(m.address);
  for (const auto& m : parts.cc) msg.recipients.push_back(m.address);

  std::string& d = msg.data;
  d += "Date: " + formatDate(parts.date) + "\r\n";
  d += addressHeader("From", {parts.from});
  if (!parts.to.empty()) d += addressHeader("To", parts.to);
  if (!parts.cc.empty()) d += addressHeader("Cc", parts.cc);
  d += "Subject: " + encodeUnstructured(parts.subject, 9) + "\r\n";
  // The random part keeps two messages of the same second apart.
  d += fmt::format(
      "Message-ID: <{}.{}@{}>\r\n", randomHex(16),
      std::chrono::duration_cast<std::chrono::seconds>(parts.date.time_since_epoch()).count(),
      domainOf(parts.from.address));
  d += "MIME-Version: 1.0\r\n";

  const std::string textHeaders =
      "Content-Type: text/plain; charset=UTF-8\r\n"
      "Content-Transfer-Encoding: quoted-printable\r\n";
  if (parts.attachments.empty()) {
    d += textHeaders + "\r\n" + quotedPrintable(parts.body);
    return msg;
  }
  // "=_" cannot occur in either kind of body: quoted-printable follows "=" with hex digits or a
  // line break, and base64 has no "_". The "=" is also why the parameter needs its quotes.
  std::string boundary = "=_ledgora_" + randomHex(16);
  d += "Content-Type: multipart/mixed;" + std::string(kFold) + "boundary=\"" + boundary +
       "\"\r\n\r\n";
  d += "This is a message in MIME format.\r\n";
  // The line end before a boundary belongs to the boundary, so the text's
  // own last line end needs one more.
  d += "--" + boundary + "\r\n" + textHeaders + "\r\n" + quotedPrintable(parts.body) + "\r\n";
  for (const auto& a : parts.attachments) {
    d += "--" + boundary + "\r\n";
    d += "Content-Type: " + contentType(a.name) + mimeParam("name", a.name) + "\r\n";
    d += "Content-Disposition: attachment" + mimeParam("filename", a.name) + "\r\n";
    d += "Content-Transfer-Encoding: base64\r\n\r\n";
    d += base64Lines(a.bytes);
  }
  // The two dashes at the end mark the last boundary; without them a reader may take the message
  // as cut short.
  d += "--" + boundary + "--\r\n";
  return msg;
}

}  // namespace ledgora::email
