// Line figures and invoice totals, as stored by Create, against Python's
// decimal module on thousands of random line sets.
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "invoice_fixture.h"
#include "support/temp_dir.h"

namespace ledgora::invoices {
namespace {

using LineTexts = std::vector<std::string>;  // quantity, unit price, discount, tax rate

// Builds random line sets as the text a person might type, mixing ordinary values with awkward
// ones and some that should be refused. A fixed seed gives the same sets on each run of the same
// build, so a failing set's number can be found again.
class LineSetGenerator {
 public:
  explicit LineSetGenerator(uint64_t seed) : rng_(seed) {}

  std::vector<LineTexts> set() {
    std::vector<LineTexts> lines;
    int n = 1 + below(6);
    // The braces fix the order of the four draws from left to right. Plain function arguments
    // would leave it open, and with it which number goes to which field.
    for (int i = 0; i < n; ++i) lines.push_back({quantity(), price(), discount(), rate()});
    return lines;
  }

 private:
  // Gives 0 to n - 1, so n must be above zero.
  int below(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }
  // Leading zeros are possible, so three digits may come out as "007".
  std::string digits(int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += static_cast<char>('0' + below(10));
    return s;
  }
  // The number of places is drawn from 0 to maxPlaces, and 0 leaves out the point as well:
  // fraction(3) is empty about one time in four.
  std::string fraction(int maxPlaces) {
    int places = below(maxPlaces + 1);
    return places ? "." + digits(places) : "";
  }
  // Gives a minus sign about once in oneIn calls.
  std::string sign(int oneIn) { return below(oneIn) == 0 ? "-" : ""; }

  std::string quantity() {
    if (below(40) == 0) return sign(3) + "9" + digits(11) + fraction(3);  // near the money limit
    if (below(60) == 0)
      return digits(1) + "e-" + std::to_string(11 + below(4));  // around 12 places
    switch (below(12)) {
      case 0:
        return "";
      case 1:
        return " " + std::to_string(1 + below(9)) +
               ".50 ";  // typed with padding and a trailing zero
      case 2:
        return sign(2) + digits(1 + below(3)) + fraction(6);
      case 3:
        // Exponent notation for an ordinary figure: 25e-1 is 2.5.
        return std::to_string(1 + below(40)) + "e-1";
      case 4:
        return digits(1 + below(6)) + ".25";
      case 5:
        return "+" + std::to_string(1 + below(20));
      default:
        return sign(10) + std::to_string(1 + below(100)) + (below(3) ? "" : fraction(2));
    }
  }
  std::string price() {
    switch (below(10)) {
      case 0:
        return "";
      case 1:
        return sign(4) + digits(1 + below(4)) + "." + digits(2) + "5";  // a half below the cent
      case 2:
        return sign(3) + digits(1 + below(12)) + fraction(2);
      case 3:
        return "0.0" + digits(1 + below(4));
      default:
        return sign(8) + digits(1 + below(5)) + fraction(2);
    }
  }
  std::string discount() {
    // About one discount in forty lies outside 0 to 100, and another one in forty has 13 to 20
    // decimal places. The rest come from the second switch, where random fractions stop at 12
    // places.
    switch (below(40)) {
      case 0:
        return below(2) ? "100.01" : "-1";
      case 1:
        return digits(2) + "." + digits(13 + below(8));  // more places than may be typed
    }
    switch (below(10)) {
      case 0:
      case 1:
      case 2:
        return "";
      case 3:
        return std::to_string(below(101));
      case 4:
        return digits(2) + "." + digits(1 + below(12));
      case 5:
        return "33.333333333335";
      case 6:
        return "100";
      default:
        return std::to_string(below(50)) + fraction(3);
    }
  }
  std::string rate() {
    static const char* const kCommon[] = {"", "0", "5", "7.5", "8.875", "15", "20", "21", "100"};
    switch (below(40)) {
      case 0:
        return below(2) ? "100.5" : "-0.01";
      case 1:
        return digits(2) + "." + digits(13 + below(6));  // more places than may be typed
    }
    switch (below(10)) {
      case 0:
      case 1:
        return digits(2) + "." + digits(1 + below(12));
      default:
        return kCommon[below(static_cast<int>(std::size(kCommon)))];
    }
  }

  std::mt19937_64 rng_;
};

// Returns null when the script can't be started or exits with an error, and a discarded value when
// its output isn't JSON. Neither is an array, so the caller needs a single check.
json::Json runReference(const json::Json& sets) {
  ledgora::testing::TempDir dir;
  auto input = dir / "sets.json";
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // script reads it.
  std::ofstream(input) << sets.dump();
  std::string command =
      std::string("/usr/bin/python3 '") + LEDGORA_TOTALS_REFERENCE + "' < '" + input.string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return nullptr;
  std::string output;
  char buf[65536];
  for (size_t got; (got = fread(buf, 1, sizeof(buf), pipe)) > 0;) output.append(buf, got);
  if (pclose(pipe) != 0) return nullptr;
  return json::Json::parse(output, nullptr, false);
}

class TotalsReferenceTest : public testing::InvoiceTest {};

TEST_F(TotalsReferenceTest, StoredFiguresAndRefusalsAgreeWithPythonDecimal) {
  constexpr int kSets = 3000;
  LineSetGenerator gen(20240501);
  std::vector<std::vector<LineTexts>> sets;
  for (int i = 0; i < kSets; ++i) sets.push_back(gen.set());
  // Two lines whose taxes of 0.005 each round up separately.
  sets.push_back({{"1", "0.10", "", "5"}, {"1", "0.10", "", "5"}});
  // Neither line passes twelve digits, but the two together come to 1200000000000.
  sets.push_back({{"600000000000", "1", "", ""}, {"600000000000", "1", "", ""}});

  auto want = runReference(json::Json(sets));
  ASSERT_TRUE(want.is_array()) << "reference script failed";
  ASSERT_EQ(want.size(), sets.size());

  int mismatches = 0, created = 0, refused = 0;
  // Figures are compared as text, so 10.5 and 10.50 would count as different. Every difference is
  // counted, but only the first 20 are printed.
  auto mismatch = [&](size_t i, const std::string& what, const std::string& ours,
                      const std::string& theirs) {
    if (ours != theirs && ++mismatches <= 20) {
      ADD_FAILURE() << "set " << i << " " << json::Json(sets[i]).dump() << ": " << what << " ours "
                    << ours << ", python " << theirs;
    }
  };
  for (size_t i = 0; i < sets.size(); ++i) {
    std::vector<LineInput> lines;
    for (const auto& t : sets[i]) lines.push_back(testing::line("Item", t[0], t[1], t[2], t[3]));
    auto made = svc.Create(input("sent", lines));
    const auto& w = want[i];
    // A set the reference refuses must be refused here with the same message; creating it counts
    // as a mismatch too.
    if (w.contains("error")) {
      ++refused;
      mismatch(i, "error", made ? "created" : made.error().message, w["error"]);
      continue;
    }
    if (!made) {
      mismatch(i, "error", made.error().message, "created");
      continue;
    }
    ++created;
    // Stops the test before the loop below could index past the end of either list.
    ASSERT_EQ(made->lines.size(), sets[i].size());
    for (size_t k = 0; k < sets[i].size(); ++k) {
      const auto& l = made->lines[k];
      mismatch(i, "line subtotal", l.lineSubtotal, w["lines"][k][0]);
      mismatch(i, "line tax", l.lineTax, w["lines"][k][1]);
      mismatch(i, "line total", l.lineTotal, w["lines"][k][2]);
    }
    const auto& inv = made->invoice;
    mismatch(i, "subtotal", inv.subtotal, w["subtotal"]);
    mismatch(i, "tax total", inv.taxTotal, w["taxTotal"]);
    mismatch(i, "total", inv.total, w["total"]);
    // No payment has been made, so the balance must equal the reference's total.
    mismatch(i, "balance", inv.balance, w["total"]);
    mismatch(i, "status", inv.status, w["status"]);
  }
  EXPECT_EQ(mismatches, 0);
  // Index kSets is the first set added by hand. Each tax of 0.005 rounds to 0.01, which makes
  // 0.02; rounding only the sum would give 0.01.
  EXPECT_EQ(want[kSets]["taxTotal"], "0.02");
  // The generator must reach both outcomes for the comparison to mean much.
  EXPECT_GT(created, kSets / 2);
  // At least 151 of the sets must have been refused, and the check above wants at least 1501
  // created.
  EXPECT_GT(refused, kSets / 20);
  EXPECT_EQ(count("SELECT COUNT(*) FROM invoices"), created) << "a refused set left a row";
}

}  // namespace
}  // namespace ledgora::invoices
