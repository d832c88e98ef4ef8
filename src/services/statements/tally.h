#pragma once
// The arithmetic of a statement: a starting balance, amounts added or taken
// off in order, the balance after each, and the totals. Amounts arrive as
// the text stored in the database. Most histories fit in 64-bit integers at
// one shared scale, which is much cheaper than big decimals; anything that
// does not is summed exactly with decimal::Decimal instead. Both ways give
// the same text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ledgora::statements {

struct Tally {
  std::vector<std::string> amounts;  // each posting's amount, canonical
  std::vector<std::string> running;  // the balance after each posting
  std::string totalDebits, totalCredits, closing;
};

// An amount written as coefficient × 10^-places, trailing fractional zeros
// dropped; only plain digits with an optional sign and point, no exponent.
struct SmallAmount {
  int64_t coefficient = 0;
  int places = 0;
};
std::optional<SmallAmount> ParseSmall(std::string_view text);

struct Posting {
  std::optional<SmallAmount> small;  // the amount, when it reads as small
  std::string_view text;  // the amount as decimal::Parse accepts it; needed only without `small`
  bool debit = false;     // added when true, taken off otherwise

  static Posting Of(std::string_view text, bool debit) { return {ParseSmall(text), text, debit}; }
};

// Per-posting texts are left empty unless `perPosting` is set.
// Empty when some amount or sum would not fit in 64 bits.
std::optional<Tally> TallyFast(std::string_view opening, const std::vector<Posting>& postings,
                               bool perPosting);
// Big decimals throughout. Every amount must parse.
Tally TallyExact(std::string_view opening, const std::vector<Posting>& postings, bool perPosting);
// The fast way when it can, the exact one otherwise.
Tally TallyOf(std::string_view opening, const std::vector<Posting>& postings, bool perPosting);

}  // namespace ledgora::statements
