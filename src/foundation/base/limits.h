#pragma once
// How long typed text and how precise typed numbers may be. The interface
// holds the same numbers and messages; change both together.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "base/error.h"
#include "base/text.h"

namespace ledgora::limits {

// Names and other one-line fields: e-mail, phone, tax id, references,
// prefixes, subjects, search texts.
inline constexpr size_t kShortText = 200;
// An invoice line's description; also web links, file paths and
// recipient lists, which outgrow a one-line field.
inline constexpr size_t kDescription = 2000;
// Notes, addresses, footers, payment terms and e-mail bodies.
inline constexpr size_t kLongText = 10000;

// Decimals as typed: digits from the first non-zero one to the end of the
// plain notation (so 1e3 counts four), and places after the point.
inline constexpr long kSignificantDigits = 40;
inline constexpr long kDecimalPlaces = 12;

inline std::string TooLongMessage(std::string_view field, size_t max) {
  return fmt::format("{} is longer than {} characters", field, max);
}

inline std::string TooManyDigitsMessage(std::string_view field) {
  return fmt::format("{} has too many digits — at most {} significant digits and {} decimal places",
                     field, kSignificantDigits, kDecimalPlaces);
}

// Counted in code points; an invalid byte counts as one.
inline bool TooLong(std::string_view value, size_t max) {
  // Every code point takes at least one byte, so short text needs no count.
  return value.size() > max && text::CodePointCount(value) > max;
}

inline Status CheckLength(std::string_view field, std::string_view value, size_t max) {
  if (!TooLong(value, max)) return Ok();
  return Fail(TooLongMessage(field, max), ErrorKind::Invalid);
}

// Rows one paged read may answer.
inline constexpr int64_t kPageRows = 1000;

inline Status CheckPage(int64_t offset, int64_t limit) {
  if (offset < 0) return Fail("the page offset cannot be negative", ErrorKind::Invalid);
  if (limit < 1 || limit > kPageRows) {
    return Fail(fmt::format("a page holds 1 to {} rows", kPageRows), ErrorKind::Invalid);
  }
  return Ok();
}

}  // namespace ledgora::limits
