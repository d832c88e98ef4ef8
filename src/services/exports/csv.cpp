#include "exports/csv.h"

#include <array>
#include <cstring>

namespace ledgora::exports {

namespace {

constexpr std::array<bool, 256> kSpecial = [] {
  std::array<bool, 256> t{};
  t[','] = t['"'] = t['\r'] = t['\n'] = true;
  return t;
}();

// Unicode white space at the start of UTF-8 text: the ASCII ones, U+0085,
// U+00A0, U+1680, U+2000–U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool startsWithSpace(std::string_view s) {
  auto b = [&](size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0u; };
  switch (b(0)) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
      return true;
    case 0xC2:
      return b(1) == 0x85 || b(1) == 0xA0;
    case 0xE1:
      return b(1) == 0x9A && b(2) == 0x80;
    case 0xE2:
      if (b(1) == 0x80) return b(2) <= 0x8A || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF;
      return b(1) == 0x81 && b(2) == 0x9F;
    case 0xE3:
      return b(1) == 0x80 && b(2) == 0x80;
    default:
      return false;
  }
}

bool needsQuotes(std::string_view s) {
  if (s.empty()) return false;
  if (s == "\\." || startsWithSpace(s)) return true;
  for (unsigned char c : s) {
    if (kSpecial[c]) return true;
  }
  return false;
}

bool needsGuard(std::string_view s) {
  if (s.empty()) return false;
  switch (s[0]) {
    case '\t':
    case '\r':
    case '+':
    case '-':
    case '=':
    case '@':
      return true;
    default:
      return false;
  }
}

void appendQuoted(std::string& out, std::string_view prefix, std::string_view s) {
  out += '"';
  out += prefix;
  for (;;) {
    size_t q = s.find('"');
    if (q == std::string_view::npos) break;
    out.append(s.data(), q + 1);
    out += '"';
    s.remove_prefix(q + 1);
  }
  out += s;
  out += '"';
}

}  // namespace

void appendField(std::string& out, std::string_view value) {
  if (needsQuotes(value)) {
    appendQuoted(out, {}, value);
  } else {
    out += value;
  }
}

std::string csvText(std::string_view value) {
  if (needsGuard(value)) return "'" + std::string(value);
  return std::string(value);
}

void appendGuardedField(std::string& out, std::string_view value) {
  if (!needsGuard(value)) {
    appendField(out, value);
    return;
  }
  // After the apostrophe the field no longer starts with white space, and
  // "\." cannot start with a guarded byte, so only the specials matter.
  bool quote = false;
  for (unsigned char c : value) {
    if (kSpecial[c]) {
      quote = true;
      break;
    }
  }
  if (quote) {
    appendQuoted(out, "'", value);
  } else {
    out += '\'';
    out += value;
  }
}

}  // namespace ledgora::exports
