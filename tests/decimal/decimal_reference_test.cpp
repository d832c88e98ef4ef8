// Compares our arithmetic with Python's decimal module, an independent
// exact-decimal implementation, on a few thousand random pairs.
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "decimal/decimal.h"
#include "support/temp_dir.h"

namespace ledgora::decimal {
namespace {

// Amounts of the shapes invoices see (money, quantities, percentages), plus
// long ones, tiny ones, exponent forms and exact halves at the rounding places.
std::string randomDecimalText(std::mt19937_64& rng) {
  // Gives 0 to n - 1, so n must be positive. The generator is held by reference, and each call
  // moves the caller's sequence on.
  auto below = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto digits = [&](int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += static_cast<char>('0' + below(10));
    return s;
  };
  // About a third of the numbers are negative, and a tenth of the others carry an explicit plus.
  std::string sign = below(3) == 0 ? "-" : (below(10) == 0 ? "+" : "");
  switch (below(8)) {
    case 0:
      return "0";
    case 1:  // a half at the second, zeroth or 16th/17th place
      // With no middle digits this gives "12.5", a half for Round(0). With two it gives a form
      // like "3.125", a half for Round(2).
      return sign + digits(1 + below(6)) + "." + digits(below(3)) + "5";
    case 2:
      return sign + digits(1 + below(4)) + "." + digits(15 + below(2)) + "5";
    case 3:  // exponent notation
      // The fraction may have no digits, so "12.e-3" occurs and Parse must take it.
      return sign + digits(1 + below(8)) + (below(2) ? "." + digits(below(5)) : "") +
             (below(2) ? "e" : "E") + (below(2) ? "-" : (below(2) ? "+" : "")) +
             std::to_string(below(25));
    case 4:  // long on both sides of the point
      return sign + digits(1 + below(25)) + "." + digits(below(20));
    case 5:  // tiny
      return sign + "0." + std::string(static_cast<size_t>(below(20)), '0') + digits(1 + below(4));
    default:  // everyday amounts, sometimes with trailing zeros
      return sign + digits(1 + below(12)) + (below(4) ? "." + digits(below(6)) : "");
  }
}

// Splits on any run of blanks, so an empty column would vanish and shift the rest. That is why a
// quotient that isn't computed is written as "-".
std::vector<std::string> fields(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string f; in >> f;) out.push_back(f);
  return out;
}

TEST(DecimalReference, ArithmeticAndRoundingAgreeWithPythonDecimal) {
  constexpr int kPairs = 4000;
  // The language leaves the order of some draws within one expression open, so another compiler
  // may form other pairs from this seed. Python reads the written texts, so the comparison still
  // holds.
  std::mt19937_64 rng(20240917);
  std::vector<std::pair<std::string, std::string>> pairs;
  for (int i = 0; i < kPairs; ++i)
    pairs.emplace_back(randomDecimalText(rng), randomDecimalText(rng));
  // Hand-picked pairs where a mistake in half handling or signs would show.
  pairs.emplace_back("2", "3");
  pairs.emplace_back("-2", "3");
  pairs.emplace_back("1", "-3");
  // The quotient 5e-17 is exactly half of the sixteenth place, so it must round away from zero to
  // 1e-16.
  pairs.emplace_back("5e-17", "1");
  pairs.emplace_back("-5e-17", "-1");
  pairs.emplace_back("0.005", "0");
  pairs.emplace_back("-0.005", "200");
  pairs.emplace_back("-15", "-0.0000000000000000003");

  ledgora::testing::TempDir dir;
  const auto input = dir / "pairs.txt";
  {
    // The stream lives in its own block, so it is flushed and closed before Python opens the file.
    std::ofstream out(input);
    for (const auto& [a, b] : pairs) out << a << ' ' << b << '\n';
  }
  std::string command = std::string("/usr/bin/python3 '") + LEDGORA_DECIMAL_REFERENCE + "' < '" +
                        input.string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buf[65536];
  // Reads to the end before pclose. Closing the pipe early could kill a script that is still
  // writing and make its exit status nonzero.
  for (size_t got; (got = fread(buf, 1, sizeof(buf), pipe)) > 0;) output.append(buf, got);
  ASSERT_EQ(pclose(pipe), 0) << "reference script failed";

  std::istringstream lines(output);
  int mismatches = 0;
  size_t row = 0;
  for (std::string line; std::getline(lines, line); ++row) {
    // Guards the index below against a script that answers with extra rows.
    ASSERT_LT(row, pairs.size());
    const auto& [aText, bText] = pairs[row];
    auto want = fields(line);
    ASSERT_EQ(want.size(), 10u) << line;
    auto a = Parse(aText);
    auto b = Parse(bText);
    ASSERT_TRUE(a && b) << aText << " " << bText;
    // The order of these ten values must match both the script's columns and kNames. The
    // comparison is folded to -1, 0 or 1 because an ordering has no text of its own.
    std::vector<std::string> got = {
        a->String(),           b->String(),
        (*a + *b).String(),    (*a - *b).String(),
        (*a * *b).String(),    b->IsZero() ? "-" : a->Div(*b).String(),
        a->Round(2).String(),  a->Round(0).String(),
        a->Round(-1).String(), std::to_string((*a <=> *b) < 0 ? -1 : ((*a <=> *b) > 0 ? 1 : 0)),
    };
    static const char* const kNames[] = {"a",   "b",      "a+b",    "a-b",     "a*b",
                                         "a/b", "round2", "round0", "round-1", "order"};
    for (size_t f = 0; f < got.size(); ++f) {
      // Every mismatch is counted, but only the first twenty are printed. The counter moves only
      // when the texts differ, because && skips its right side otherwise.
      if (got[f] != want[f] && ++mismatches <= 20) {
        ADD_FAILURE() << kNames[f] << " of " << aText << ", " << bText << ": ours " << got[f]
                      << ", python " << want[f];
      }
    }
  }
  // The loop ends quietly when the output stops early, so the row count is what shows missing
  // answers.
  EXPECT_EQ(row, pairs.size()) << "reference answered too few rows";
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace ledgora::decimal
