#include "casefold/casefold.h"

#include <unicode/ucasemap.h>

#include <climits>

namespace ledgora::casefold {
namespace {

const UCaseMap* caseMap() {
  static const UCaseMap* map = [] {
    UErrorCode err = U_ZERO_ERROR;
    UCaseMap* m = ucasemap_open("", U_FOLD_CASE_DEFAULT, &err);
    return U_SUCCESS(err) ? m : nullptr;
  }();
  return map;
}

bool isAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

void lowerAsciiInto(std::string& out, std::string_view s) {
  out.resize(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    out[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
  }
}

// Folding turns İ into i and a combining dot, which a search typed on a
// keyboard without that dot would never match.
constexpr std::string_view kDottedCapitalI = "\xC4\xB0";

}  // namespace

void FoldInto(std::string& out, std::string_view s) {
  const UCaseMap* map = caseMap();
  if (isAscii(s) || !map || s.size() > INT_MAX / 4) {
    lowerAsciiInto(out, s);
    return;
  }
  std::string plainI;
  if (s.find(kDottedCapitalI) != std::string_view::npos) {
    plainI.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
      if (s.substr(i, 2) == kDottedCapitalI) {
        plainI += 'i';
        i += 2;
      } else {
        plainI += s[i++];
      }
    }
    s = plainI;
  }
  // Folding grows text by half at most in nearly every script; a longer
  // result is measured by the first call and folded again.
  out.resize(s.size() + s.size() / 2 + 16);
  auto fold = [&](UErrorCode& err) {
    return ucasemap_utf8FoldCase(map, out.data(), static_cast<int32_t>(out.size()), s.data(),
                                 static_cast<int32_t>(s.size()), &err);
  };
  UErrorCode err = U_ZERO_ERROR;
  int32_t n = fold(err);
  if (err == U_BUFFER_OVERFLOW_ERROR) {
    err = U_ZERO_ERROR;
    out.resize(static_cast<size_t>(n));
    n = fold(err);
  }
  if (U_FAILURE(err)) {
    lowerAsciiInto(out, s);
    return;
  }
  out.resize(static_cast<size_t>(n));
}

std::string Fold(std::string_view s) {
  std::string out;
  FoldInto(out, s);
  return out;
}

bool Contains(std::string& scratch, std::string_view haystack, std::string_view foldedNeedle) {
  FoldInto(scratch, haystack);
  return scratch.find(foldedNeedle) != std::string::npos;
}

}  // namespace ledgora::casefold
