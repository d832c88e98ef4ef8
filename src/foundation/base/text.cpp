/*
 * Handles UTF-8 text byte by byte around one strict decoder. Trimming, quoting, counting,
 * validating and XML escaping all walk the string with decode, whose answer of 0 marks a bad byte;
 * each caller then decides whether to stop, escape or replace it. The ASCII case helpers and
 * ParseInt work on plain bytes and leave decoding out. The functions keep no state between calls.
 */
#include "base/text.h"

#include <charconv>
#include <cstdint>

namespace ledgora::text {
namespace {

// Decodes one code point at s[i]; returns its length, or 0 when the bytes
// there are not valid UTF-8.
size_t decode(std::string_view s, size_t i, char32_t& cp) {
  auto b = static_cast<unsigned char>(s[i]);
  // The lead byte's top bits give the length: 0xC3 >> 5 is 6, so two bytes. A continuation byte
  // such as 0x80 matches no case and gives 0.
  size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (len == 0 || i + len > s.size()) return 0;
  if (len == 1) {
    cp = b;
    return 1;
  }
  // Drops the length bits from the lead byte. For C3 A9 the mask is 0x1F, leaving 3; the loop then
  // makes (3 << 6) | 0x29, which is 0xE9.
  cp = b & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) {
    auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  // The smallest code point that needs each length, indexed by length. C0 AF would decode to 0x2F
  // in two bytes, below 0x80, and is refused as overlong.
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

bool isSpace(char32_t c) {
  switch (c) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// Length of the space code point that ends at s[end-1], or 0.
size_t trailingSpace(std::string_view s, size_t end) {
  // Steps back until a sequence ends exactly at end. For U+3000 (E3 80 80) lengths 1 and 2 start
  // on a continuation byte and fail, and length 3 decodes. Malformed bytes match no length and
  // give 0, which ends the trimming.
  for (size_t len = 1; len <= 4 && len <= end; ++len) {
    char32_t cp;
    if (decode(s, end - len, cp) == len) return isSpace(cp) ? len : 0;
  }
  return 0;
}

void appendHex(std::string& out, const char* prefix, unsigned value, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += prefix;
  // Highest digit first, with leading zeros kept: 0x85 in four digits is written 0085.
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

}  // namespace

std::string Quote(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    char32_t cp;
    size_t len = decode(s, i, cp);
    if (len == 0) {
      appendHex(out, "\\x", static_cast<unsigned char>(s[i]), 2);
      ++i;
      continue;
    }
    switch (cp) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (cp < 0x20 || cp == 0x7F) {
          appendHex(out, "\\x", cp, 2);
        } else if ((cp >= 0x80 && cp < 0xA0) || cp == 0x2028 || cp == 0x2029 || cp == 0xFEFF) {
          appendHex(out, "\\u", cp, 4);
        } else {
          out.append(s.substr(i, len));
        }
    }
    i += len;
  }
  out += '"';
  return out;
}

std::string_view Trim(std::string_view s) {
  size_t begin = 0;
  while (begin < s.size()) {
    char32_t cp;
    size_t len = decode(s, begin, cp);
    // An invalid byte counts as content, so trimming stops there and keeps it.
    if (len == 0 || !isSpace(cp)) break;
    begin += len;
  }
  size_t end = s.size();
  while (end > begin) {
    // The result is a view into the caller's text, cut only at whole code points; it must not
    // outlive that text.
    size_t len = trailingSpace(s, end);
    if (len == 0) break;
    end -= len;
  }
  return s.substr(begin, end - begin);
}

std::string TrimCopy(std::string_view s) {
  return std::string(Trim(s));
}

std::optional<std::string> OptionalText(std::string_view s) {
  auto t = Trim(s);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

std::string ToLowerAscii(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string ToUpperAscii(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

bool EqualsIgnoreCaseAscii(std::string_view a, std::string_view b) {
  // Changing ASCII case never changes the length, so unequal sizes settle the answer without
  // making copies.
  return a.size() == b.size() && ToLowerAscii(a) == ToLowerAscii(b);
}

size_t CodePointCount(std::string_view s) {
  size_t n = 0;
  // NextCodePoint moves i on by at least one byte even on bad input, which is what ends this loop.
  for (size_t i = 0; i < s.size(); ++n) NextCodePoint(s, i);
  return n;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // Three bytes carry 4, 6 and 6 bits: U+20AC becomes E2 82 AC.
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

size_t DecodeUtf8(std::string_view s, size_t i, char32_t& cp) {
  return decode(s, i, cp);
}

char32_t NextCodePoint(std::string_view s, size_t& i) {
  char32_t cp;
  size_t len = decode(s, i, cp);
  if (len == 0) {
    ++i;
    return 0xFFFD;
  }
  i += len;
  return cp;
}

bool IsValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    char32_t cp;
    size_t len = decode(s, i, cp);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::optional<long long> ParseInt(std::string_view s) {
  bool plus = !s.empty() && s.front() == '+';
  if (plus) s.remove_prefix(1);
  // from_chars takes a minus sign but no plus, so one plus was removed by hand; this keeps "++5"
  // and "+-5" from slipping through.
  if (s.empty() || s.front() == '+' || (plus && s.front() == '-')) return std::nullopt;
  long long value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // Parsing must use up the whole text: "12a" stops at the letter and is refused, as is a value
  // outside long long.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

std::string EscapeXml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t cp;
    const size_t len = DecodeUtf8(text, i, cp);
    if (len == 0) {
      // A stray byte would make the whole file unreadable; mark the spot.
      out += "\uFFFD";
      ++i;
      continue;
    }
    switch (cp) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\r':
        out += "&#13;";
        break;
      case '\n':
        out += "&#10;";
        break;
      case '\t':
        out += "&#9;";
        break;
      default:
        // Surrogates need no test here, because decode has already refused them.
        if (cp >= 0x20 && cp != 0xFFFE && cp != 0xFFFF) out.append(text.substr(i, len));
    }
    i += len;
  }
  return out;
}

}  // namespace ledgora::text
