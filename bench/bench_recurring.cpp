// Recurring generation benchmarks, each beside a peer measured in the same
// run.
//
// Catch-up: 1,000 templates, each 12 monthly periods behind, five lines
// each: one GenerateDue call makes 12,000 invoices. Peer: the same 12,000
// invoices created through the invoice service's Create, one transaction
// each, on an identical database — the floor generation stands on, since
// every generated invoice is made by that same code plus its run marker,
// schedule move and activity row.
//
// Nothing due: one GenerateDue pass on a database of 100,000 invoices and
// 1,000 templates none of which is due, as the hourly scheduler makes it.
// Peer: the plain SELECT of due template ids, prepared once, on the same
// file.
//
// Printed at the end: invoices per second for both sides of the catch-up
// and their ratio (ours/peer, higher is better); milliseconds per pass
// beside the peer's and the ratio (ours/peer, lower is faster).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>

#include <fmt/format.h>

#include "activity/activity.h"
#include "db/open.h"
#include "invoices/service.h"
#include "recurring/schedule.h"
#include "recurring/service.h"

namespace {

namespace fs = std::filesystem;
using namespace ledgora;

// The fixture SQL repeats this count as the literals 1000 and 4999 and does not read the constant,
// so change them together.
constexpr int kTemplates = 1000;
// The number of monthly runs from the fixture's start date, 2025-06-01, up to kToday; moving
// either date changes it, and the catch-up check then fails.
constexpr int kPeriods = 12;
// Used only in the printed summary; the row count itself is the literal 100000 in kNothingDueSql.
constexpr int kInvoices = 100000;
// Lies after the twelfth run, 2026-05-01, and before the thirteenth, 2026-06-01, which is why one
// fixture has twelve periods due and the other none.
constexpr const char* kToday = "2026-05-20";

// Every run of the benchmark bills the same day.
const clock::Clock& onToday() {
  // Built on the first call and kept until the process ends, so the address each service is given
  // stays valid.
  static const auto fixed = clock::ShiftedClock(*clock::LocalNoon(kToday));
  return *fixed;
}
constexpr const char* kStart = "2025-06-01";  // twelve runs up to 2026-05-01

// 1,000 customers and 1,000 monthly templates of five lines, due from kStart.
constexpr const char* kTemplatesSql = R"sql(
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000)
INSERT INTO customers (id, name, email, billing_address, created_at, updated_at)
SELECT i, 'Customer ' || i, 'billing' || i || '@example.test', i || ' Main Street',
       '2024-01-01T00:00:00Z', '2024-01-01T00:00:00Z' FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000)
INSERT INTO recurring_templates (id, name, customer_id, cadence, day_of_month, start_date,
                                 next_run_date, currency_code, payment_terms_days, auto_send,
                                 notes, created_at, updated_at)
SELECT i, 'Retainer ' || i, i, 'monthly', 1, '2025-06-01', '2025-06-01', 'USD', 30, i % 2,
       'Thank you for your business', '2024-01-01T00:00:00Z', '2024-01-01T00:00:00Z' FROM n;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 4999)
INSERT INTO recurring_template_lines (template_id, position, description, quantity, unit_price,
                                      discount_percent, tax_label, tax_rate_percent)
SELECT 1 + i / 5, i % 5,
       CASE i % 5 WHEN 0 THEN 'Design work' WHEN 1 THEN 'Hosting' WHEN 2 THEN 'Support hours'
                  WHEN 3 THEN 'Licence' ELSE 'Travel' END,
       CASE i % 5 WHEN 0 THEN '12.5' WHEN 2 THEN '3.25' WHEN 3 THEN '2' ELSE '1' END,
       CASE i % 5 WHEN 0 THEN '85' WHEN 1 THEN '19.99' WHEN 2 THEN '60' WHEN 3 THEN '149.5'
                  ELSE '-35.10' END,
       CASE i % 5 WHEN 2 THEN '10' WHEN 3 THEN '5' ELSE '0' END,
       CASE i % 5 WHEN 0 THEN 'VAT 20%' WHEN 2 THEN 'VAT 20%' ELSE NULL END,
       CASE i % 5 WHEN 3 THEN '0' WHEN 4 THEN '0' ELSE '20' END FROM n;
COMMIT;
)sql";

// 100,000 invoices of five lines, and every template already billed up to
// today, so that nothing is due.
constexpr const char* kNothingDueSql = R"sql(
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)
INSERT INTO invoices (id, number, customer_id, issue_date, due_date, currency_code, status,
                      subtotal, tax_total, total, amount_paid, balance, created_at, updated_at)
SELECT i, printf('INV-%04d', i), 1 + i % 1000, date('2020-01-01', '+' || (i % 1500) || ' days'),
       date('2020-01-01', '+' || (i % 1500 + 30) || ' days'), 'USD', 'sent', '500', '50', '550',
       '0', '550', '2024-01-01T00:00:00Z', '2024-01-01T00:00:00Z' FROM n;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 499999)
INSERT INTO invoice_lines (invoice_id, position, description, quantity, unit_price,
                           discount_percent, tax_label, tax_rate_percent, line_subtotal,
                           line_tax, line_total)
SELECT 1 + i / 5, i % 5, 'Consulting', '1', '100', '0', NULL, '10', '100', '10', '110' FROM n;
UPDATE recurring_templates SET next_run_date = '2026-06-01', last_run_date = '2026-05-01';
INSERT INTO settings (key, value, updated_at) VALUES ('INVOICE_NUMBER_NEXT', '100001', 't');
COMMIT;
)sql";

// Ends the whole process instead of skipping one benchmark, because no figure measured on a
// half-built fixture would mean anything.
[[noreturn]] void fail(const char* step, const Error& e) {
  std::fprintf(stderr, "%s: %s\n", step, e.message.c_str());
  std::exit(1);
}

// Returns an empty directory for one database. The process id keeps simultaneous runs apart, and
// the shared parent lets main delete all of them at once.
fs::path scratch(const std::string& name) {
  auto dir =
      fs::temp_directory_path() / fmt::format("ledgora-bench-recurring-{}", ::getpid()) / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// Opens a new database in dir and loads the fixture. The order of the scripts matters: the second
// one's invoices refer to customers 1 to 1000 from the first, and its UPDATE moves the templates
// the first inserted.
std::shared_ptr<db::Db> build(const fs::path& dir, bool nothingDue) {
  auto db = db::Open(dir);
  if (!db) fail("open", db.error());
  // The scripts carry their own BEGIN and COMMIT, and SQLite refuses a BEGIN inside an open
  // transaction, so they must not be run from a call that has already started one.
  auto built = (*db)->Read([&](db::Conn& c) -> Status {
    TRY(c.ExecScript(kTemplatesSql));
    if (nothingDue) TRY(c.ExecScript(kNothingDueSql));
    return Ok();
  });
  if (!built) fail("build fixture", built.error());
  return *db;
}

// One pass uses up its fixture, since the templates are no longer due afterwards, so each
// iteration builds a new database while the timer is paused.
void catchUpOurs(benchmark::State& state) {
  // Static because the function is entered again for each repetition; the directories become
  // ours-0, ours-1 and ours-2.
  static int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto db = build(scratch(fmt::format("ours-{}", round++)), false);
    activity::Service activity{db};
    recurring::Service svc{db, &activity, &onToday()};
    state.ResumeTiming();
    auto r = svc.GenerateDue();
    // The rate is worked out from a fixed 1000 x 12 = 12,000 invoices, so a run that made fewer,
    // or had a failure, must not be counted.
    if (!r || r->created.size() != kTemplates * kPeriods || r->failed != 0) {
      state.SkipWithError(r ? "wrong number of invoices" : r.error().message.c_str());
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kTemplates * kPeriods);
}

// Prepares all the inputs with the timer paused, so that the timed part is the Create calls and
// not the reading of templates or the date arithmetic.
void catchUpPeer(benchmark::State& state) {
  static int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto db = build(scratch(fmt::format("peer-{}", round++)), false);
    activity::Service activity{db};
    invoices::Service svc;
    svc.db = db;
    svc.activity = &activity;
    // The inputs generation would build from the same templates.
    std::vector<invoices::CreateInput> inputs;
    inputs.reserve(kTemplates * kPeriods);
    // The fixture numbers its templates from 1 without gaps, so counting reaches each one.
    for (int64_t id = 1; id <= kTemplates; ++id) {
      auto d = *db->Read([&](db::Conn& c) { return recurring::loadDetail(c, id); });
      std::string run = d.tmpl.nextRunDate;
      for (int p = 0; p < kPeriods; ++p) {
        invoices::CreateInput in;
        in.customerId = d.tmpl.customerId;
        in.issueDate = run;
        // The fixture's terms are 30 days, so the run of 2025-06-01 falls due on 2025-07-01.
        in.dueDate = *dates::AddDays(run, d.tmpl.paymentTermsDays);
        in.currencyCode = d.tmpl.currencyCode;
        // The fixture sets auto_send to i % 2, so odd templates give sent invoices and even ones
        // drafts.
        in.status = d.tmpl.autoSend ? "sent" : "draft";
        in.notes = d.tmpl.notes.value_or("");
        for (const auto& l : d.lines) {
          in.lines.push_back({l.description, l.quantity, l.unitPrice, l.discountPercent, l.taxLabel,
                              l.taxRatePercent});
        }
        inputs.push_back(std::move(in));
        // Cadence and day repeat the fixture's values. The dates go 2025-06-01, 2025-07-01 and so
        // on; the twelfth input is dated 2026-05-01, and the date computed after it is dropped.
        run = *recurring::advance(run, "monthly", 1, std::nullopt);
      }
    }
    state.ResumeTiming();
    for (const auto& in : inputs) {
      auto made = svc.Create(in);
      if (!made) {
        state.SkipWithError(made.error().message.c_str());
        break;
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * kTemplates * kPeriods);
}

// Both nothing-due benchmarks share this database, which is built when the first of them asks for
// it. Sharing works because neither is meant to change it: one pass finds nothing to do and the
// other connection is read-only.
std::shared_ptr<db::Db>& nothingDueDb() {
  static auto db = build(scratch("nothing-due"), true);
  return db;
}

void nothingDueOurs(benchmark::State& state) {
  auto db = nothingDueDb();
  // No activity service is passed, as this pass is expected to create nothing.
  recurring::Service svc{db, nullptr, &onToday()};
  for (auto _ : state) {
    auto r = svc.GenerateDue();
    // Every next_run_date is 2026-06-01, later than kToday; any due template means the fixture is
    // wrong and the timing would include generation.
    if (!r || r->dueTemplates != 0) {
      state.SkipWithError("something was due");
      break;
    }
  }
}

void nothingDuePeer(benchmark::State& state) {
  sqlite3* conn = nullptr;
  // A separate read-only connection to the same file, so the peer bypasses the application's
  // database layer. The call also builds the fixture if this benchmark runs alone.
  sqlite3_open_v2((nothingDueDb()->Path()).c_str(), &conn, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v3(
      conn,
      "SELECT t.id FROM recurring_templates t JOIN customers c ON c.id = t.customer_id "
      "WHERE t.is_paused = 0 AND c.is_archived = 0 AND t.next_run_date <= ? "
      "AND (t.end_date IS NULL OR t.end_date >= t.next_run_date)",
      -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  for (auto _ : state) {
    // ISO dates sort as text in date order, so '2026-06-01' <= '2026-05-20' is false and no row
    // comes back. SQLITE_STATIC fits because kToday lives as long as the program.
    sqlite3_bind_text(stmt, 1, kToday, -1, SQLITE_STATIC);
    int rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) ++rows;
    // Without the reset, the next pass could not bind to the statement again.
    sqlite3_reset(stmt);
    benchmark::DoNotOptimize(rows);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(conn);
}

// Prints the usual console table and also keeps the figures that main needs for its ratios.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> best;  // fastest seconds per iteration by name

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // Repetitions also produce mean, median and deviation rows, which are not measurements; zero
      // iterations would divide by zero below.
      if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) continue;
      std::string name = run.benchmark_name();
      // The library appends its settings to the registered name, as in
      // "recurring/catch-up/ours/iterations:1/repeats:3/real_time". Cutting them off gives main's
      // lookup keys and puts all repetitions under one key.
      name = name.substr(0, name.find("/iterations:"));
      name = name.substr(0, name.find("/repeats:"));
      // The accumulated time is in seconds whatever display unit was chosen, so both pairs can be
      // handled alike.
      double t = run.real_accumulated_time / static_cast<double>(run.iterations);
      auto [it, fresh] = best.emplace(name, t);
      if (!fresh) it->second = std::min(it->second, t);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // One iteration is already 12,000 invoices, so the count is fixed at one and the spread is
  // handled by taking the fastest of three repetitions.
  benchmark::RegisterBenchmark("recurring/catch-up/ours", catchUpOurs)
      ->Iterations(1)
      ->Repetitions(3)
      ->Unit(benchmark::kSecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("recurring/catch-up/invoice-create", catchUpPeer)
      ->Iterations(1)
      ->Repetitions(3)
      ->Unit(benchmark::kSecond)
      ->UseRealTime();
  // A pass with nothing due is short, so the library chooses how many iterations to run.
  benchmark::RegisterBenchmark("recurring/nothing-due/ours", nothingDueOurs)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("recurring/nothing-due/select", nothingDuePeer)
      ->Unit(benchmark::kMillisecond);

  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  fs::remove_all(fs::temp_directory_path() / fmt::format("ledgora-bench-recurring-{}", ::getpid()));

  auto& b = reporter.best;
  const double n = kTemplates * kPeriods;
  // A command-line filter may leave out either side; the ratio is printed only when both ran.
  if (b.count("recurring/catch-up/ours") && b.count("recurring/catch-up/invoice-create")) {
    // Invoices divided by seconds: a best time of 2.4 s gives 12,000 / 2.4 = 5,000 per second.
    double ours = n / b["recurring/catch-up/ours"],
           peer = n / b["recurring/catch-up/invoice-create"];
    std::printf(
        "catch-up of %d templates x %d monthly periods (5 lines) vs the same invoices through "
        "invoices.Service.Create: ours %.0f invoices/s, peer %.0f invoices/s, ratio ours/peer "
        "%.2f (higher is better; best of 3)\n",
        kTemplates, kPeriods, ours, peer, ours / peer);
  }
  if (b.count("recurring/nothing-due/ours") && b.count("recurring/nothing-due/select")) {
    // Seconds to milliseconds.
    double ours = b["recurring/nothing-due/ours"] * 1e3,
           peer = b["recurring/nothing-due/select"] * 1e3;
    std::printf(
        "GenerateDue with nothing due on %d invoices and %d templates vs the plain SELECT of due "
        "ids: ours %.3f ms/pass, peer %.3f ms/pass, ratio ours/peer %.2f (lower is faster)\n",
        kInvoices, kTemplates, ours, peer, ours / peer);
  }
  return 0;
}
