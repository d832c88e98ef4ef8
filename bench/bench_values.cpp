// Value and storage benchmarks, each measured beside a peer in the same run;
// the last line printed is the ratio ours/peer per operation (below 1 means
// faster).
//
// Decimal peer: GMP's mpq_class (exact rationals) doing the same work —
// reading and writing plain decimal text, invoice line arithmetic, rounding
// to cents and dividing to 16 places, halves away from zero.
// Database peer: the SQLite C API running the same pragmas and migration
// scripts on a fresh file, without our connection and migration layer.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gmpxx.h>

#include "db/open.h"
#include "decimal/decimal.h"

namespace {

using ledgora::decimal::Decimal;

// ---------------------------------------------------------------------------
// Comparison registry: each entry names one operation, our benchmark and the
// peer's; the summary pairs them up after the run.

struct Comparison {
  std::string operation;
  std::string peer;
  // These two hold the full registered benchmark names, which double as keys into
  // SummaryReporter::nanos.
  std::string ours;
  std::string theirs;
};

// Filled by compare during registration and read by main after the run; the summary line keeps the
// registration order.
std::vector<Comparison>& comparisons() {
  static std::vector<Comparison> all;
  return all;
}

// Registers both sides of one operation and records the pair. Both sides must do the same number
// of operations per iteration: the summary divides time per iteration, so a whole pass over the
// inputs cancels out only if the passes are equal.
void compare(const std::string& group, const std::string& operation, const std::string& peerName,
             std::function<void(benchmark::State&)> ours,
             std::function<void(benchmark::State&)> peer) {
  // For example "decimal/parse/ours" beside "decimal/parse/mpq_class".
  std::string oursName = group + "/" + operation + "/ours";
  std::string peerBench = group + "/" + operation + "/" + peerName;
  benchmark::RegisterBenchmark(oursName.c_str(), ours)->Unit(benchmark::kNanosecond);
  benchmark::RegisterBenchmark(peerBench.c_str(), peer)->Unit(benchmark::kNanosecond);
  // The recorded names must equal what the reporter sees. Fixing iterations or repetitions, or
  // asking for real time, in the registrations above would append a suffix to the reported name,
  // and the pair would silently drop out of the summary.
  comparisons().push_back({group + "/" + operation, peerName, oursName, peerBench});
}

// Keeps the time per iteration by full name next to the normal console output; if a name is
// reported more than once, the last time stands.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> nanos;

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      nanos[run.benchmark_name()] = run.GetAdjustedRealTime();  // every benchmark is in ns
    }
  }
};

// ---------------------------------------------------------------------------
// Decimal values. The inputs are invoice lines of everyday shapes.

constexpr int kLines = 256;

// Kept as text so that both number types start from identical input.
struct LineText {
  std::string quantity, price, discount, rate;
};

const std::vector<LineText>& lineTexts() {
  static const std::vector<LineText> lines = [] {
    // The fixed seed gives the same inputs on each run of a build. Taking the remainder directly
    // avoids the standard distributions, whose results differ between library implementations.
    std::mt19937_64 rng(7);
    auto below = [&](unsigned n) { return static_cast<unsigned>(rng() % n); };
    std::vector<LineText> out;
    for (int i = 0; i < kLines; ++i) {
      LineText l;
      // About a quarter of the quantities get a fraction from 0 to 225 in steps of 25, so "3.0",
      // "3.50" and "3.125" all occur and the number of places varies.
      l.quantity = below(4) == 0 ? std::to_string(below(100)) + "." + std::to_string(below(10) * 25)
                                 : std::to_string(1 + below(40));
      // The fraction is 10 to 99, so prices have exactly two places.
      l.price = std::to_string(below(5000)) + "." + std::to_string(10 + below(90));
      // Roughly one line in six is a credit, which brings negative values into parsing, rounding
      // and printing.
      if (below(6) == 0) l.price = "-" + l.price;
      // "0" is listed twice to make undiscounted lines more frequent, two in six.
      static const char* const kDiscounts[] = {"0", "0", "5", "10", "12.5", "33.333"};
      static const char* const kRates[] = {"0", "7.5", "15", "20", "21", "8.875"};
      l.discount = kDiscounts[below(6)];
      l.rate = kRates[below(6)];
      out.push_back(l);
    }
    return out;
  }();
  return lines;
}

// Flattens the lines to 256 * 4 = 1,024 strings, the number of items per parse iteration.
std::vector<std::string> parseInputs() {
  std::vector<std::string> all;
  for (const auto& l : lineTexts()) {
    all.push_back(l.quantity);
    all.push_back(l.price);
    all.push_back(l.discount);
    all.push_back(l.rate);
  }
  return all;
}

// --- ours -------------------------------------------------------------------

struct Line {
  Decimal quantity, price, discount, rate;
};

// The results are dereferenced unchecked because lineTexts generates plain decimal text.
std::vector<Line> oursLines() {
  std::vector<Line> out;
  for (const auto& t : lineTexts()) {
    out.push_back({*ledgora::decimal::Parse(t.quantity), *ledgora::decimal::Parse(t.price),
                   *ledgora::decimal::Parse(t.discount), *ledgora::decimal::Parse(t.rate)});
  }
  return out;
}

struct Figures {
  Decimal subtotal, tax, total;
};

// Worked example: 3.5 at 19.99 with 12.5 % discount and 20 % tax. The factor is 0.875, the
// subtotal 61.219375 becomes 61.22, the tax 12.244 becomes 12.24, and the total is 73.46. peerLine
// has to follow the same steps in the same order.
Figures oursLine(const Line& l) {
  static const Decimal hundred(100);
  Decimal factor = (hundred - l.discount).Div(hundred);
  Decimal subtotal = (l.quantity * l.price * factor).Round(2);
  // Tax is taken from the rounded subtotal, so the total is the exact sum of the two rounded
  // figures.
  Decimal tax = (subtotal * l.rate).Div(hundred).Round(2);
  return {subtotal, tax, subtotal + tax};
}

// --- peer: mpq_class ----------------------------------------------------------

// Plain decimal text ("-12.50") to an exact rational.
bool mpqParse(const std::string& text, mpq_class& out) {
  std::string digits;
  digits.reserve(text.size());
  size_t places = 0;
  bool point = false;
  size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) digits += text[i++];
  for (; i < text.size(); ++i) {
    char c = text[i];
    // A second point fails this test and the digit test, so it is rejected as a bad character.
    if (c == '.' && !point) {
      point = true;
    } else if (c >= '0' && c <= '9') {
      digits += c;
      if (point) ++places;
    } else {
      return false;
    }
  }
  mpz_class num;
  // Catches what the scan lets through, namely text without digits such as "", "-" or ".".
  if (mpz_set_str(num.get_mpz_t(), digits.c_str(), 10) != 0) return false;
  mpz_class den;
  mpz_ui_pow_ui(den.get_mpz_t(), 10, places);
  out = mpq_class(num, den);
  // GMP's rational arithmetic expects lowest terms, and mpqString reads the number of places off
  // the reduced denominator.
  out.canonicalize();
  return true;
}

// Canonical plain text of a rational known to end (denominator 2^a·5^b).
std::string mpqString(const mpq_class& q) {
  const mpz_class& den = q.get_den();
  if (den == 1) return q.get_num().get_str();
  mpz_class rest = den;
  // The index of the lowest set bit is the number of factors of two; shifting them out leaves the
  // power of five for mpz_remove to count.
  unsigned long twos = mpz_scan1(rest.get_mpz_t(), 0);
  mpz_fdiv_q_2exp(rest.get_mpz_t(), rest.get_mpz_t(), twos);
  static const mpz_class five = 5;
  unsigned long fives = mpz_remove(rest.get_mpz_t(), rest.get_mpz_t(), five.get_mpz_t());
  // 10^places must contain both prime powers, hence the larger of the two exponents.
  unsigned long places = std::max(twos, fives);
  mpz_class scale;
  mpz_ui_pow_ui(scale.get_mpz_t(), 10, places);
  // Divides without remainder, because the scale is a multiple of the denominator.
  mpz_class n = q.get_num() * scale / den;
  // The sign is set aside so that the zeros are padded in front of the digits and not in front of
  // a minus.
  bool negative = sgn(n) < 0;
  std::string digits = mpz_class(abs(n)).get_str();
  // Leaves at least one digit before the point.
  if (digits.size() <= places) digits.insert(0, places + 1 - digits.size(), '0');
  digits.insert(digits.size() - places, 1, '.');
  return negative ? "-" + digits : digits;
}

// Rounded to `places`, halves away from zero.
mpq_class mpqRound(const mpq_class& v, unsigned long places) {
  mpz_class scale;
  mpz_ui_pow_ui(scale.get_mpz_t(), 10, places);
  mpz_class n = v.get_num() * scale;
  mpz_class q, r;
  // Truncates toward zero, so the remainder carries the sign of n and its absolute value is the
  // distance already dropped.
  mpz_tdiv_qr(q.get_mpz_t(), r.get_mpz_t(), n.get_mpz_t(), v.get_den().get_mpz_t());
  r = abs(r) * 2;
  // The direction comes from n and not from q, since q may be zero: -0.005 truncates to 0 and must
  // still become -0.01.
  if (cmp(r, v.get_den()) >= 0) q += sgn(n);
  mpq_class out(q, scale);
  out.canonicalize();
  return out;
}

struct PeerLine {
  mpq_class quantity, price, discount, rate;
};

std::vector<PeerLine> peerLines() {
  std::vector<PeerLine> out;
  for (const auto& t : lineTexts()) {
    PeerLine l;
    mpqParse(t.quantity, l.quantity);
    mpqParse(t.price, l.price);
    mpqParse(t.discount, l.discount);
    mpqParse(t.rate, l.rate);
    out.push_back(l);
  }
  return out;
}

struct PeerFigures {
  mpq_class subtotal, tax, total;
};

// Mirrors oursLine, including a rounding to 16 places after each division. With these discounts
// and rates the quotients end well before that (33.333 % gives 0.66667), so the extra rounding
// changes no figure but makes the peer do comparable work.
PeerFigures peerLine(const PeerLine& l) {
  static const mpq_class hundred(100);
  mpq_class factor = mpqRound((hundred - l.discount) / hundred, 16);
  mpq_class subtotal = mpqRound(l.quantity * l.price * factor, 2);
  mpq_class tax = mpqRound(mpqRound(subtotal * l.rate / hundred, 16), 2);
  return {subtotal, tax, subtotal + tax};
}

// --- the benchmarks ---------------------------------------------------------

void registerDecimalBenchmarks() {
  const std::string peer = "mpq_class";

  compare(
      "decimal", "parse", peer,
      [](benchmark::State& state) {
        auto inputs = parseInputs();
        for (auto _ : state) {
          for (const auto& s : inputs) benchmark::DoNotOptimize(ledgora::decimal::Parse(s));
        }
        state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(inputs.size()));
      },
      [](benchmark::State& state) {
        auto inputs = parseInputs();
        mpq_class q;
        for (auto _ : state) {
          for (const auto& s : inputs) benchmark::DoNotOptimize(mpqParse(s, q));
        }
        state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(inputs.size()));
      });

  // Formats the line totals and the quantities, 512 values a pass. They are computed before the
  // loop, so the arithmetic is not timed.
  compare(
      "decimal", "string", peer,
      [](benchmark::State& state) {
        std::vector<Decimal> values;
        for (const auto& l : oursLines()) {
          Figures f = oursLine(l);
          values.push_back(f.total);
          values.push_back(l.quantity);
        }
        for (auto _ : state) {
          for (const auto& v : values) benchmark::DoNotOptimize(v.String());
        }
        state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
      },
      [](benchmark::State& state) {
        std::vector<mpq_class> values;
        for (const auto& l : peerLines()) {
          PeerFigures f = peerLine(l);
          values.push_back(f.total);
          values.push_back(l.quantity);
        }
        for (auto _ : state) {
          for (const auto& v : values) benchmark::DoNotOptimize(mpqString(v));
        }
        state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
      });

  // Times the complete line calculation on values parsed beforehand.
  compare(
      "decimal", "line", peer,
      [](benchmark::State& state) {
        auto lines = oursLines();
        for (auto _ : state) {
          for (const auto& l : lines) benchmark::DoNotOptimize(oursLine(l));
        }
        state.SetItemsProcessed(state.iterations() * kLines);
      },
      [](benchmark::State& state) {
        auto lines = peerLines();
        for (auto _ : state) {
          for (const auto& l : lines) benchmark::DoNotOptimize(peerLine(l));
        }
        state.SetItemsProcessed(state.iterations() * kLines);
      });

  compare(
      "decimal", "round2", peer,
      [](benchmark::State& state) {
        std::vector<Decimal> values;
        // The unrounded product can have up to eight places (three, two and three), which gives
        // Round something to cut.
        for (const auto& l : oursLines()) values.push_back(l.quantity * l.price * l.rate);
        for (auto _ : state) {
          for (const auto& v : values) benchmark::DoNotOptimize(v.Round(2));
        }
        state.SetItemsProcessed(state.iterations() * kLines);
      },
      [](benchmark::State& state) {
        std::vector<mpq_class> values;
        for (const auto& l : peerLines()) values.push_back(l.quantity * l.price * l.rate);
        for (auto _ : state) {
          for (const auto& v : values) benchmark::DoNotOptimize(mpqRound(v, 2));
        }
        state.SetItemsProcessed(state.iterations() * kLines);
      });

  compare(
      "decimal", "div16", peer,
      [](benchmark::State& state) {
        auto lines = oursLines();
        static const Decimal seven(7);
        for (auto _ : state) {
          // Adding seven keeps the divisor from being zero when the rate is "0". With the listed
          // rates it has a prime factor other than 2 and 5 in each case (7, 14.5, 22, 27, 28,
          // 15.875), so most quotients don't end and need the full 16 places.
          for (const auto& l : lines) benchmark::DoNotOptimize(l.price.Div(seven + l.rate));
        }
        state.SetItemsProcessed(state.iterations() * kLines);
      },
      [](benchmark::State& state) {
        auto lines = peerLines();
        static const mpq_class seven(7);
        for (auto _ : state) {
          for (const auto& l : lines) {
            // The exact quotient is a fraction, so rounding it is what makes this equal to a
            // division to 16 places.
            benchmark::DoNotOptimize(mpqRound(l.price / (seven + l.rate), 16));
          }
        }
        state.SetItemsProcessed(state.iterations() * kLines);
      });

  compare(
      "decimal", "add", peer,
      [](benchmark::State& state) {
        auto lines = oursLines();
        for (auto _ : state) {
          // Starts from zero in each iteration, so the sum doesn't grow with the iteration count
          // and slow later passes.
          Decimal sum;
          for (const auto& l : lines) sum += l.price;
          benchmark::DoNotOptimize(sum);
        }
        state.SetItemsProcessed(state.iterations() * kLines);
      },
      [](benchmark::State& state) {
        auto lines = peerLines();
        for (auto _ : state) {
          mpq_class sum;
          for (const auto& l : lines) sum += l.price;
          benchmark::DoNotOptimize(sum);
        }
        state.SetItemsProcessed(state.iterations() * kLines);
      });
}

// ---------------------------------------------------------------------------
// Opening and migrating a fresh database.

std::filesystem::path freshDir() {
  // mkdtemp overwrites the six X characters in place, so it needs this writable string and not the
  // literal. If it fails, the returned path is empty.
  std::string pattern = (std::filesystem::temp_directory_path() / "ledgora-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

bool peerOpenAndMigrate(const std::filesystem::path& dir) {
  sqlite3* handle = nullptr;
  std::string path = (dir / "ledgora.db").string();
  if (sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    // SQLite usually hands back a handle even when opening fails, and it still has to be closed;
    // closing null does nothing.
    sqlite3_close(handle);
    return false;
  }
  // Run before the migrations because SQLite ignores a change to foreign_keys inside a
  // transaction.
  bool ok = sqlite3_exec(handle,
                         "PRAGMA foreign_keys = 1; PRAGMA journal_mode = WAL; "
                         "PRAGMA synchronous = NORMAL; PRAGMA busy_timeout = 5000;",
                         nullptr, nullptr, nullptr) == SQLITE_OK;
  // A copy, so that the list can be sorted here.
  std::vector<ledgora::EmbeddedFile> files(ledgora::db::embeddedMigrations().begin(),
                                           ledgora::db::embeddedMigrations().end());
  // Name order is text order, so numbered names need leading zeros: "10" sorts before "2".
  std::sort(files.begin(), files.end(), [](auto& a, auto& b) { return a.name < b.name; });
  int version = 0;
  for (const auto& f : files) {
    if (!ok) break;
    if (!f.name.ends_with(".sql")) continue;
    // The version is the script's position among the .sql files, not a number read from its name.
    ++version;
    // The script and its version row share one transaction. sqlite3_exec stops at the first error,
    // so a failing script never reaches the version insert or the COMMIT, and closing the
    // connection rolls it back. The fixed id 1 keeps schema_version to a single row.
    std::string script = "BEGIN;" + std::string(f.data) +
                         ";INSERT INTO schema_version (id, version, applied_at) VALUES (1, " +
                         std::to_string(version) +
                         ", '2026-01-01T00:00:00Z') ON CONFLICT(id) DO UPDATE SET version = "
                         "excluded.version, applied_at = excluded.applied_at; COMMIT;";
    ok = sqlite3_exec(handle, script.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  sqlite3_close(handle);
  return ok;
}

// Times opening, migrating and closing; creating and deleting the folder happen while the timer is
// paused.
void openFreshDatabase(benchmark::State& state, bool ours) {
  for (auto _ : state) {
    state.PauseTiming();
    auto dir = freshDir();
    state.ResumeTiming();
    bool ok = false;
    if (ours) {
      auto db = ledgora::db::Open(dir);
      ok = db.has_value();
      // Closing counts toward our time because the peer also closes its handle inside the timed
      // part.
      if (ok) (*db)->Close();
    } else {
      ok = peerOpenAndMigrate(dir);
    }
    state.PauseTiming();
    std::error_code ec;
    // Comes before the check of ok, so the folder is removed after a failed attempt too.
    std::filesystem::remove_all(dir, ec);
    state.ResumeTiming();
    if (!ok) {
      state.SkipWithError("opening a fresh database failed");
      break;
    }
  }
}

void registerDatabaseBenchmarks() {
  compare(
      "db", "open-fresh", "sqlite3 C API",
      [](benchmark::State& state) { openFreshDatabase(state, true); },
      [](benchmark::State& state) { openFreshDatabase(state, false); });
}

// Checks that both sides compute the same figures before timing anything, so
// the comparison is between equal work.
bool peersAgree() {
  auto ours = oursLines();
  auto theirs = peerLines();
  for (size_t i = 0; i < ours.size(); ++i) {
    Figures a = oursLine(ours[i]);
    PeerFigures b = peerLine(theirs[i]);
    // Compares text, so both sides must print without trailing zeros (73.5, not 73.50). The
    // subtotal needs no test of its own: it is the total less the tax.
    if (a.total.String() != mpqString(b.total) || a.tax.String() != mpqString(b.tax)) {
      std::fprintf(stderr, "line %zu: ours %s, peer %s\n", i, a.total.String().c_str(),
                   mpqString(b.total).c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Ends the run before anything is registered if the two sides disagree, since a ratio between
  // different results would mean nothing.
  if (!peersAgree()) return 1;

  registerDecimalBenchmarks();
  registerDatabaseBenchmarks();

  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::string summary = "summary ours/peer (lower is faster):";
  for (const auto& c : comparisons()) {
    auto a = reporter.nanos.find(c.ours);
    auto b = reporter.nanos.find(c.theirs);
    // Leaves out pairs that were filtered away or failed, and keeps a zero peer time out of the
    // division.
    if (a == reporter.nanos.end() || b == reporter.nanos.end() || b->second <= 0) continue;
    char ratio[32];
    std::snprintf(ratio, sizeof(ratio), "%.2f", a->second / b->second);
    summary += " " + c.operation + " vs " + c.peer + " " + ratio + ";";
  }
  std::printf("%s\n", summary.c_str());
  return 0;
}
