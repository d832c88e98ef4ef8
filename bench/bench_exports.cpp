// Export and statement benchmarks on one generated database, each beside a
// peer measured in the same run; the summary prints ours, the peer and the
// ratio ours/peer (below 1 means faster).
//
// InvoicesCSV peer: the sqlite3 command-line tool in CSV mode with a header
// row, running the same joined query on the same file and writing to a pipe
// this program drains into memory (the CLI pays for its own process start,
// we pay for the formula guard; both produce the whole file in memory).
// Generate peer: the SQLite C API stepping the same six queries a statement
// runs and touching every column, with no money arithmetic or line building:
// the floor any implementation pays for reading the rows.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "db/open.h"
#include "exports/exports.h"
#include "statements/statements.h"

// Handed to posix_spawnp so that the sqlite3 tool runs with this program's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// The fixture SQL writes these sizes out as plain numbers, and sidesAgree expects 100,001 records.
// A change to one has to be made in all of them.
constexpr int kCustomers = 1000;
constexpr int kOtherInvoices = 90'000;
constexpr int kStatementItems = 10'000;  // invoices, and as many payments
// 1001, the first id after the generated customers 1 to 1000. The fixture inserts the statement
// customer under this literal id.
constexpr int64_t kStatementCustomer = kCustomers + 1;
// The fixture's statement invoices run from 2020-01-01 to 2024-12-31. Starting a year later leaves
// the 2020 rows to be summed into the opening balance. Payments follow their invoice by up to 29
// days, so some fall in January 2025, after the range.
const ledgora::statements::Filter kFilter{kStatementCustomer, "2021-01-01", "2024-12-31"};

// The export's own query, repeated here so the CLI runs exactly the same SQL.
constexpr const char* kInvoicesSql =
    "SELECT i.id, i.number, c.name, i.issue_date, i.due_date, i.currency_code, i.status, "
    "i.subtotal, i.tax_total, i.total, i.amount_paid, i.balance, COALESCE(i.notes, ''), "
    "i.created_at, i.updated_at "
    "FROM invoices i JOIN customers c ON c.id = i.customer_id "
    "ORDER BY i.issue_date DESC, i.id DESC";

// 1,000 customers with 90,000 invoices between them, and one customer with
// 10,000 invoices and 10,000 payments over five years. Names and notes carry
// commas, quotes, line breaks and formula starts so the CSV writer quotes
// and guards at realistic rates.
constexpr const char* kFixtureSql = R"SQL(
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000)
INSERT INTO customers (id, code, name, email, phone, default_currency_code, payment_terms_days,
                       created_at, updated_at)
SELECT i, 'C' || i,
       CASE WHEN i % 50 = 0 THEN '=Formula ' || i
            WHEN i % 7 = 0 THEN 'Smith, Jones & Co ' || i
            ELSE 'Customer ' || i END,
       'billing' || i || '@example.test', '+1 555 ' || printf('%04d', i), 'USD', 14,
       '2024-01-01T00:00:00Z', '2024-01-01T00:00:00Z'
FROM n;

INSERT INTO customers (id, name, email, billing_address, default_currency_code, created_at,
                       updated_at)
VALUES (1001, 'Statement Customer Ltd', 'ap@statement.test', '1 Long Road' || char(10) || 'Town',
        'USD', '2024-01-01T00:00:00Z', '2024-01-01T00:00:00Z');

WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 90000)
INSERT INTO invoices (id, number, customer_id, issue_date, due_date, currency_code, status,
                      subtotal, tax_total, total, amount_paid, balance, notes, created_at,
                      updated_at)
SELECT i, 'INV-' || printf('%06d', i), 1 + i % 1000,
       date('2020-01-01', '+' || (i % 1800) || ' days'),
       date('2020-01-15', '+' || (i % 1800) || ' days'),
       CASE WHEN i % 20 = 0 THEN 'EUR' ELSE 'USD' END,
       CASE i % 10 WHEN 0 THEN 'draft' WHEN 1 THEN 'void' WHEN 2 THEN 'paid' WHEN 3 THEN 'paid'
                   WHEN 4 THEN 'overdue' ELSE 'sent' END,
       (i % 5000) || '.' || (1 + i % 9), '0', (i % 5000) || '.' || (1 + i % 9),
       CASE WHEN i % 10 IN (2, 3) THEN (i % 5000) || '.' || (1 + i % 9) ELSE '0' END,
       CASE WHEN i % 10 IN (2, 3) THEN '0' ELSE (i % 5000) || '.' || (1 + i % 9) END,
       CASE WHEN i % 10 = 0 THEN 'Deliver to dock 4, "north" gate' || char(10) || 'ring twice'
            WHEN i % 3 = 0 THEN 'Thanks for your business'
            ELSE NULL END,
       '2024-01-01T00:00:00Z', '2024-01-02T00:00:00Z'
FROM n;

WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000)
INSERT INTO invoices (id, number, customer_id, issue_date, due_date, currency_code, status,
                      subtotal, total, balance, created_at, updated_at)
SELECT 90000 + i, 'ST-' || printf('%05d', i), 1001,
       date('2020-01-01', '+' || (i * 1826 / 10000) || ' days'),
       date('2020-01-31', '+' || (i * 1826 / 10000) || ' days'),
       'USD', CASE i % 3 WHEN 0 THEN 'paid' WHEN 1 THEN 'overdue' ELSE 'sent' END,
       (100 + i % 900) || '.' || (1 + i % 9), (100 + i % 900) || '.' || (1 + i % 9), '0',
       '2024-01-01T00:00:00Z', '2024-01-01T00:00:00Z'
FROM n;

INSERT INTO invoice_payments (invoice_id, payment_date, amount, method, reference, created_at)
SELECT id, date(issue_date, '+' || (id % 30) || ' days'), (50 + id % 400) || '.25',
       CASE id % 3 WHEN 0 THEN 'eft' WHEN 1 THEN NULL ELSE 'credit card' END,
       'TX-' || id, '2024-01-01T00:00:00Z'
FROM invoices WHERE customer_id = 1001;
)SQL";

// Owns the temporary folder and the open database. Destroying it removes both, which also cleans
// up when buildFixture gives up halfway.
struct Fixture {
  fs::path dir;
  std::shared_ptr<ledgora::db::Db> db;

  // The database is closed before its files are deleted. Either member may be unset after an early
  // failure, hence the two tests, and the error_code form keeps remove_all from throwing out of a
  // destructor.
  ~Fixture() {
    if (db) db->Close();
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }
  // Needs an open database, so it may be called only on a fixture that buildFixture returned.
  fs::path dbPath() const { return db->Path(); }
};

// Returns null on any failure. From the moment the folder exists the Fixture owns it, so each
// early return also removes it.
std::unique_ptr<Fixture> buildFixture() {
  auto f = std::make_unique<Fixture>();
  std::string tmpl = (fs::temp_directory_path() / "ledgora-bench-exports-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) return nullptr;
  // Set only after mkdtemp has succeeded and put the real name into tmpl, so the destructor never
  // acts on the bare template.
  f->dir = tmpl;
  auto opened = ledgora::db::Open(f->dir);
  if (!opened) {
    std::fprintf(stderr, "open: %s\n", opened.error().message.c_str());
    return nullptr;
  }
  f->db = *opened;
  // All inserts share one transaction. That spares a commit for each statement, and a script that
  // fails partway leaves nothing committed.
  auto tx = f->db->Begin();
  if (!tx) return nullptr;
  if (auto done = tx->conn().ExecScript(kFixtureSql); !done) {
    std::fprintf(stderr, "fixture: %s\n", done.error().message.c_str());
    return nullptr;
  }
  if (!tx->Commit()) return nullptr;
  // Both sides then read the main file rather than a large write-ahead log.
  f->db->Read([](ledgora::db::Conn& c) { return c.ExecScript("PRAGMA wal_checkpoint(TRUNCATE)"); });
  return f;
}

// Does not own the fixture. The benchmark lambdas capture nothing and reach the database through
// this pointer, so main must set it before sidesAgree and the benchmarks run, and keep the owner
// alive until they are done.
Fixture* fixture = nullptr;

// --- the CLI peer -----------------------------------------------------------

// Runs the sqlite3 tool with stdin and stderr on /dev/null and returns what it
// wrote to stdout, or nothing when it failed.
std::optional<std::string> runCli(const std::string& dbPath, const char* sql) {
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // The child carries out these actions in the order they were added. The pipe's write end must
  // become stdout before the original descriptor is closed.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  // The argument array wants writable char pointers, so the path is copied into a local string
  // that lasts until the spawn.
  std::string path = dbPath;
  // Reading /dev/null as the init file keeps a user's own sqlite3 settings from changing the
  // output.
  std::vector<char*> argv = {const_cast<char*>("sqlite3"),   const_cast<char*>("-init"),
                             const_cast<char*>("/dev/null"), const_cast<char*>("-csv"),
                             const_cast<char*>("-header"),   path.data(),
                             const_cast<char*>(sql),         nullptr};
  pid_t pid;
  // Looks the tool up on PATH and returns an error number, not -1, when it cannot be started.
  int spawned = posix_spawnp(&pid, "sqlite3", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent has to give up its copy of the write end. While any writer remains open, read below
  // would never report the end of the output. It is closed before the spawn result is tested, so
  // both paths are covered.
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    return std::nullopt;
  }
  std::string out;
  out.reserve(1 << 16);
  char buf[1 << 16];
  for (;;) {
    // A positive count is appended, and zero means the child has closed its output. A read
    // interrupted by a signal is tried again; any other error ends the loop.
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(fds[0]);
  int status = 0;
  // Waiting comes after the pipe is drained. The export is far larger than a pipe holds, so a
  // child that nobody reads from would block on writing and never exit.
  waitpid(pid, &status, 0);
  // A tool that was killed or exited with an error counts as failed, even if some output had
  // arrived.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

// --- the C API peer for statements ------------------------------------------

size_t stepAll(sqlite3* h, const char* sql, std::initializer_list<std::string> textArgs,
               int64_t customerId) {
  sqlite3_stmt* s = nullptr;
  // Zero marks a statement that could not be prepared. A prepared one returns its byte count plus
  // 1, so it gives at least 1 even without rows.
  if (sqlite3_prepare_v2(h, sql, -1, &s, nullptr) != SQLITE_OK) return 0;
  // Parameter 1 is the customer id in every query, and the text arguments follow from 2 in list
  // order. A new query has to put its placeholders in that order.
  sqlite3_bind_int64(s, 1, customerId);
  int index = 2;
  for (const auto& a : textArgs) {
    sqlite3_bind_text(s, index++, a.data(), static_cast<int>(a.size()), SQLITE_TRANSIENT);
  }
  size_t bytes = 0;
  while (sqlite3_step(s) == SQLITE_ROW) {
    for (int c = 0, n = sqlite3_column_count(s); c < n; ++c) {
      // Asking for the text first makes SQLite convert the value, so the byte count that follows
      // is the length of that text.
      sqlite3_column_text(s, c);
      bytes += static_cast<size_t>(sqlite3_column_bytes(s, c));
    }
  }
  sqlite3_finalize(s);
  return bytes + 1;
}

// Runs the statement's queries one after another and returns their summed sizes, which gives the
// caller a result that depends on every row read. The currency is fixed to the one all of the
// statement customer's invoices use.
size_t peerStatementReads(ledgora::db::Db& db) {
  const auto& f = kFilter;
  const std::string cur = "USD";
  auto read = [&](const char* sql, std::initializer_list<std::string> args) {
    return db.Read(
        [&](ledgora::db::Conn& c) { return stepAll(c.Handle(), sql, args, f.customerId); });
  };
  size_t bytes = 0;
  bytes += read(
      "SELECT name, email, billing_address, default_currency_code FROM customers "
      "WHERE id = ?",
      {});
  // Invoices strictly before the range. The later query starts at >= the same date, so one issued
  // on 2021-01-01 counts once, inside the range. The dates are ISO text, which sorts in calendar
  // order.
  bytes += read(
      "SELECT total FROM invoices WHERE customer_id = ? AND currency_code = ? AND "
      "status NOT IN ('void', 'draft') AND issue_date < ?",
      {cur, f.fromDate});
  bytes += read(
      "SELECT p.amount FROM invoice_payments p JOIN invoices i ON i.id = p.invoice_id "
      "WHERE i.customer_id = ? AND i.currency_code = ? AND i.status NOT IN ('void', "
      "'draft') AND p.payment_date < ?",
      {cur, f.fromDate});
  bytes += read(
      "SELECT issue_date, number, total FROM invoices WHERE customer_id = ? AND "
      "currency_code = ? AND status NOT IN ('void', 'draft') AND issue_date >= ? AND "
      "issue_date <= ? ORDER BY issue_date, id",
      {cur, f.fromDate, f.toDate});
  // A payment is placed by its own date, while currency and status come from its invoice. An
  // invoice issued in December 2020 and paid in January 2021 is thus read by the opening query and
  // its payment by this one.
  bytes += read(
      "SELECT p.payment_date, p.amount, p.method, p.reference, i.number FROM "
      "invoice_payments p JOIN invoices i ON i.id = p.invoice_id WHERE i.customer_id = ? "
      "AND i.currency_code = ? AND i.status NOT IN ('void', 'draft') AND p.payment_date "
      ">= ? AND p.payment_date <= ? ORDER BY p.payment_date, p.id",
      {cur, f.fromDate, f.toDate});
  // Counts invoices in the range in any other currency. The fixture gives this customer only USD
  // invoices, so the single row holds 0.
  bytes += read(
      "SELECT COUNT(*) FROM invoices WHERE customer_id = ? AND currency_code <> ? AND "
      "status NOT IN ('void', 'draft') AND issue_date >= ? AND issue_date <= ?",
      {cur, f.fromDate, f.toDate});
  return bytes;
}

// --- registration and summary ------------------------------------------------

struct Comparison {
  // The last two hold the full registered benchmark names, which are the keys main uses to find
  // the times in SummaryReporter.
  std::string operation, peer, ours, theirs;
};
std::vector<Comparison> comparisons;

// Registers both sides with the same fixed number of iterations and the same unit, so their times
// can be divided directly. The names are built here as "operation/ours" and "operation/peer"; main
// looks one of them up by its literal text.
void compare(const std::string& operation, const std::string& peer, int iterations,
             std::function<void(benchmark::State&)> ours,
             std::function<void(benchmark::State&)> theirs) {
  std::string oursName = operation + "/ours", peerName = operation + "/" + peer;
  benchmark::RegisterBenchmark(oursName.c_str(), ours)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(iterations);
  benchmark::RegisterBenchmark(peerName.c_str(), theirs)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(iterations);
  comparisons.push_back({operation, peer, oursName, peerName});
}

class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  using ConsoleReporter::ConsoleReporter;
  // Milliseconds for one iteration, by registered benchmark name. If a benchmark is repeated, the
  // last repetition's time stays.
  std::map<std::string, double> millis;
  void ReportRuns(const std::vector<Run>& runs) override {
    // The base class still prints the usual table; this class only collects the times as well.
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // Aggregate rows and failed runs are left out. A failed side therefore has no entry, and
      // main prints no ratio for that operation.
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      millis[run.run_name.function_name] =
          run.GetAdjustedRealTime();  // registered name, every unit ms
    }
  }
};

void registerBenchmarks() {
  compare(
      "exports/InvoicesCSV-100k", "sqlite3-cli", 10,
      [](benchmark::State& state) {
        // The service is made before the loop, so only the export itself is timed.
        ledgora::exports::Service svc{fixture->db};
        size_t bytes = 0;
        for (auto _ : state) {
          auto csv = svc.InvoicesCSV();
          if (!csv) {
            // SkipWithError does not leave the function, so the return has to follow.
            state.SkipWithError(csv.error().message.c_str());
            return;
          }
          bytes = csv->size();
          benchmark::DoNotOptimize(csv->data());
        }
        state.counters["bytes"] = static_cast<double>(bytes);
      },
      [](benchmark::State& state) {
        size_t bytes = 0;
        for (auto _ : state) {
          auto csv = runCli(fixture->dbPath().string(), kInvoicesSql);
          if (!csv) {
            state.SkipWithError("sqlite3 failed");
            return;
          }
          bytes = csv->size();
          benchmark::DoNotOptimize(csv->data());
        }
        state.counters["bytes"] = static_cast<double>(bytes);
      });

  compare(
      "statements/Generate-10k+10k", "sqlite3-c-api-reads", 30,
      [](benchmark::State& state) {
        ledgora::statements::Service svc{fixture->db, nullptr};
        size_t lines = 0;
        for (auto _ : state) {
          auto st = svc.Generate(kFilter);
          if (!st) {
            state.SkipWithError(st.error().message.c_str());
            return;
          }
          lines = st->lines.size();
          benchmark::DoNotOptimize(st->closingBalance.data());
        }
        state.counters["lines"] = static_cast<double>(lines);
      },
      [](benchmark::State& state) {
        // The peer's loop reports no line count, as it builds no statement lines.
        for (auto _ : state) benchmark::DoNotOptimize(peerStatementReads(*fixture->db));
      });
}

// Both sides must produce the same rows before anything is timed.
bool sidesAgree() {
  auto ours = ledgora::exports::Service{fixture->db}.InvoicesCSV();
  auto theirs = runCli(fixture->dbPath().string(), kInvoicesSql);
  if (!ours || !theirs) {
    // When our export succeeded, the tool must be the side that failed. If both failed, our own
    // error is the one shown.
    std::fprintf(
        stderr, "export failed: %s\n",
        ours ? "sqlite3 tool (is package sqlite3 installed?)" : ours.error().message.c_str());
    return false;
  }
  // The tool ends records with CRLF and quotes by its own rules; compare
  // record counts, counting only line ends outside quotes.
  auto records = [](const std::string& s) {
    size_t n = 0;
    bool quoted = false;
    for (char c : s) {
      // A quote inside a quoted field is written twice, so it flips the state twice and leaves it
      // as it was. The line break in the note about the "north" gate is therefore seen as quoted
      // and does not count as a record.
      if (c == '"')
        quoted = !quoted;
      else if (c == '\n' && !quoted)
        ++n;
    }
    return n;
  };
  // The statement has no second result to compare with, so this only proves that it can be
  // generated before it is timed.
  auto st = ledgora::statements::Service{fixture->db, nullptr}.Generate(kFilter);
  if (!st) {
    std::fprintf(stderr, "generate failed: %s\n", st.error().message.c_str());
    return false;
  }
  std::printf("fixture: %s\n", fixture->dbPath().c_str());
  std::printf("invoices csv: ours %zu records, %zu bytes; sqlite3 tool %zu records, %zu bytes\n",
              records(*ours), ours->size(), records(*theirs), theirs->size());
  std::printf("statement: %zu lines, opening %s, closing %s\n", st->lines.size(),
              st->openingBalance.c_str(), st->closingBalance.c_str());
  // 90,000 invoices of the other customers, 10,000 of the statement customer and one header line
  // make 100,001. The fixed figure also catches the case where both sides agree on too few rows.
  return records(*ours) == records(*theirs) && records(*ours) == 100'001;
}

// On a shared machine the runs above swing with the load. Here the two
// sides take turns, and each turn is timed both on the wall clock and in
// this thread's own CPU time, which waiting for a core does not inflate.
void interleavedStatementRuns(int rounds) {
  ledgora::statements::Service svc{fixture->db, nullptr};
  // Thread CPU time in milliseconds: seconds times 1,000 plus nanoseconds divided by 1,000,000.
  auto cpuNow = [] {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
  };
  struct Times {
    std::vector<double> wall, cpu;
  };
  // Runs fn once and adds one value to each list. The wall clock is read outermost, so its
  // interval encloses the CPU one.
  auto time = [&](Times& into, auto&& fn) {
    const auto wall = std::chrono::steady_clock::now();
    const double cpu = cpuNow();
    fn();
    into.cpu.push_back(cpuNow() - cpu);
    into.wall.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall).count());
  };
  Times ours, theirs;
  for (int i = 0; i < rounds; ++i) {
    // One turn of ours is followed directly by one of the peer, so a burst of load tends to reach
    // both sides and not just one.
    time(ours, [&] { benchmark::DoNotOptimize(svc.Generate(kFilter)); });
    time(theirs, [&] { benchmark::DoNotOptimize(peerStatementReads(*fixture->db)); });
  }
  // Takes the lists by value because it sorts them.
  auto report = [&](const char* what, std::vector<double> a, std::vector<double> b) {
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    // With 80 turns this is index 40, the upper of the two middle values. The index needs at least
    // one turn, so rounds must not be zero.
    const double ma = a[a.size() / 2], mb = b[b.size() / 2];
    std::printf(
        "%-30s %12.2f  %-22s %12.2f  %.2f  (%s, median of %d turns; fastest %.2f / %.2f = %.2f)\n",
        "statements/Generate-10k+10k", ma, "sqlite3-c-api-reads", mb, ma / mb, what, rounds,
        a.front(), b.front(), a.front() / b.front());
  };
  report("wall clock", ours.wall, theirs.wall);
  report("thread CPU", ours.cpu, theirs.cpu);
}

}  // namespace

int main(int argc, char** argv) {
  // Flags are handled first, so a mistyped one ends the program before the large fixture is built.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  auto built = buildFixture();
  if (!built) return 1;
  // built keeps ownership until main returns, so the pointer holds for the benchmarks and for the
  // interleaved runs after them.
  fixture = built.get();
  if (!sidesAgree()) return 1;

  registerBenchmarks();
  // Colours are used only when stdout is a terminal, which keeps escape codes out of a redirected
  // log.
  SummaryReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular
                                                 : benchmark::ConsoleReporter::OO_Tabular);
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\n%-30s %12s  %-22s %12s  %s\n", "operation", "ours ms", "peer", "peer ms",
              "ours/peer");
  for (const auto& c : comparisons) {
    auto a = reporter.millis.find(c.ours), b = reporter.millis.find(c.theirs);
    // A benchmark left out by a filter, or one that failed, has no time. Its operation is passed
    // over, as a ratio needs both sides.
    if (a == reporter.millis.end() || b == reporter.millis.end()) continue;
    std::printf("%-30s %12.2f  %-22s %12.2f  %.2f\n", c.operation.c_str(), a->second,
                c.peer.c_str(), b->second, a->second / b->second);
  }
  // The entry exists only if our statement benchmark ran and succeeded, so a filter that leaves it
  // out also skips these 80 extra rounds.
  if (reporter.millis.count("statements/Generate-10k+10k/ours")) interleavedStatementRuns(80);
  benchmark::Shutdown();
  return 0;
}
