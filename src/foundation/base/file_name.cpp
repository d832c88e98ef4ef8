/*
 * Builds file names from free text and widens glob patterns to match either case. SafePart cleans
 * a piece of data, and Compose fits it between a fixed prefix and suffix. Compose does no
 * cleaning, so data has to pass through SafePart first.
 */
#include "base/file_name.h"

namespace ledgora::filename {
namespace {

constexpr std::string_view kUnsafe = "<>:\"/\\|?*&^%";

// C0, DEL and the C1 range U+0080..U+009F (0xC2 0x80..0x9F in UTF-8).
size_t controlLength(std::string_view s, size_t i) {
  auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x20 || c == 0x7F) return 1;
  if (c == 0xC2 && i + 1 < s.size()) {
    auto next = static_cast<unsigned char>(s[i + 1]);
    if (next >= 0x80 && next <= 0x9F) return 2;
  }
  return 0;
}

bool isContinuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

std::string SafePart(std::string_view part) {
  std::string out;
  out.reserve(part.size());
  for (size_t i = 0; i < part.size();) {
    if (size_t n = controlLength(part, i)) {
      i += n;
      continue;
    }
    // Working bytewise is enough, as the unsafe characters are ASCII and cannot occur inside a
    // multi-byte UTF-8 sequence: "A/é" becomes "A_é".
    out += kUnsafe.find(part[i]) != std::string_view::npos ? '_' : part[i];
    ++i;
  }
  return out;
}

std::string Compose(std::string_view prefix, std::string_view part, std::string_view suffix) {
  size_t fixed = prefix.size() + suffix.size();
  // Sizes are unsigned, so a plain subtraction would wrap when prefix and suffix alone exceed the
  // limit; those two are never shortened.
  size_t room = fixed < kMaxBytes ? kMaxBytes - fixed : 0;
  if (part.size() > room) {
    // With 12 fixed bytes the room is 188; if byte 188 continues a character that began at 187,
    // the cut moves back to 187 and drops it whole.
    size_t cut = room;
    while (cut > 0 && isContinuation(part[cut])) --cut;
    part = part.substr(0, cut);
  }
  std::string out;
  out.reserve(prefix.size() + part.size() + suffix.size());
  out.append(prefix).append(part).append(suffix);
  return out;
}

std::string AnyCaseGlob(std::string_view pattern) {
  std::string out;
  bool inClass = false;
  for (char c : pattern) {
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (c == '[') inClass = true;
    if (c == ']') inClass = false;
    // Letters already inside brackets are copied as they are, since a nested class would break the
    // pattern: "[ab]c" gives "[ab][cC]".
    if (!letter || inClass) {
      out += c;
      continue;
    }
    char lower = static_cast<char>(c | 0x20), upper = static_cast<char>(c & ~0x20);
    out += {'[', lower, upper, ']'};
  }
  return out;
}

}  // namespace ledgora::filename
