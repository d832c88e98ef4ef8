/*
 * Tests participant numbers by the rule of their scheme. CheckParticipantId finds the scheme's row
 * in kSchemes and runs its function, which settles length and characters before any arithmetic; a
 * refusal quotes the row's form text. A scheme without a row passes.
 */
#include "einvoice/participant_ids.h"

#include <algorithm>

#include <fmt/format.h>

namespace ledgora::einvoice {
namespace {

bool digitsOf(std::string_view s, size_t length) {
  return s.size() == length &&
         std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}
// Gives 0 to 9 only for text that digitsOf has accepted, so each caller runs that first.
int digit(std::string_view s, size_t i) {
  return s[i] - '0';
}

// GS1: from the right, digits weighted 1, 3, 1, 3, … sum to a multiple of ten.
bool gln(std::string_view id) {
  // An empty ID has to be refused here, because its sum would be 0, a multiple of ten.
  if (id.empty() || !digitsOf(id, id.size())) return false;
  int sum = 0;
  // Zeros followed by 17 pass: 7 × 1 + 1 × 3 = 10.
  for (size_t i = 0; i < id.size(); ++i) sum += digit(id, id.size() - 1 - i) * (i % 2 ? 3 : 1);
  return sum % 10 == 0;
}

// Modulus 11 with weights 3, 2, 7, 6, 5, 4, 3, 2 on the first eight digits.
bool norwegian(std::string_view id) {
  if (!digitsOf(id, 9)) return false;
  constexpr int kWeights[] = {3, 2, 7, 6, 5, 4, 3, 2};
  int sum = 0;
  for (size_t i = 0; i < 8; ++i) sum += digit(id, i) * kWeights[i];
  // The outer modulo turns 11 into 0 when the sum divides evenly. A remainder of 1 would call for
  // a check digit of 10, which no single digit equals, so such a number is refused.
  return (11 - sum % 11) % 11 == digit(id, 8);
}

bool danish(std::string_view id) {
  return id.size() == 10 && id.substr(0, 2) == "DK" && digitsOf(id.substr(2), 8);
}

// The last two digits are 97 less the first eight modulo 97.
bool belgian(std::string_view id) {
  if (!digitsOf(id, 10)) return false;
  long first = 0;
  for (size_t i = 0; i < 8; ++i) first = first * 10 + digit(id, i);
  // For 00000100 the remainder is 3, so the last two digits must be 94. The result runs from 1 to
  // 97, so 00 never passes.
  return 97 - first % 97 == digit(id, 8) * 10 + digit(id, 9);
}

// Luhn's check over all ten digits.
bool swedish(std::string_view id) {
  if (!digitsOf(id, 10)) return false;
  int sum = 0;
  for (size_t i = 0; i < 10; ++i) {
    int d = digit(id, 9 - i) * (i % 2 ? 2 : 1);
    // A doubled digit above 9 counts as the sum of its own two digits: 7 becomes 14, then 5.
    sum += d > 9 ? d - 9 : d;
  }
  return sum % 10 == 0;
}

// One off the first digit, then weights 10, 1, 3, …, 19 sum to a multiple of 89.
bool australian(std::string_view id) {
  if (!digitsOf(id, 11)) return false;
  constexpr int kWeights[] = {10, 1, 3, 5, 7, 9, 11, 13, 15, 17, 19};
  int sum = (digit(id, 0) - 1) * kWeights[0];
  for (size_t i = 1; i < 11; ++i) sum += digit(id, i) * kWeights[i];
  return sum % 89 == 0;
}

struct Scheme {
  std::string_view code;
  bool (*valid)(std::string_view);
  std::string_view form;
};

constexpr Scheme kSchemes[] = {
    {"0088", gln, "a GLN: all digits, the last one checking the others"},
    {"0192", norwegian,
     "a Norwegian organisation number: 9 digits, the last one checking the others"},
    {"0184", danish, "a Danish CVR number: DK and 8 digits"},
    {"0208", belgian, "a Belgian enterprise number: 10 digits, the last two checking the others"},
    {"0007", swedish, "a Swedish organisation number: 10 digits, the last one checking the others"},
    {"0151", australian,
     "an Australian Business Number: 11 digits, the first two checking the others"},
};

}  // namespace

Status CheckParticipantId(std::string_view scheme, std::string_view id) {
  for (const auto& s : kSchemes) {
    if (s.code == scheme && !s.valid(id)) {
      return Fail(fmt::format("under scheme {} it is {}", s.code, s.form), ErrorKind::Invalid);
    }
  }
  return Ok();
}

}  // namespace ledgora::einvoice
