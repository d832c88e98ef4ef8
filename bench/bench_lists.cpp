// Paged list reads on 100,000 invoices (1,000 customers) and on 100,000
// customers, each beside its peer in the same run: List with the same
// filter, which reads every row the page is cut from. Searches too short
// for the trigram index are also run the way they ran before they read the
// index's folded text. Each search takes turns with a second one, as
// keystrokes do, since the program keeps only the last search's matches.
// Printed at the end: milliseconds per call and the ratios (lower is faster).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "casefold/casefold.h"
#include "customers/customers.h"
#include "db/open.h"
#include "db/search_index.h"
#include "invoices/service.h"

namespace {

namespace fs = std::filesystem;
using namespace ledgora;

constexpr int kRows = 100000;
constexpr int kPageRows = 100;

// Every tenth customer carries "Northwind", so a word search keeps a tenth
// of the rows; issue dates repeat, so the order leans on the id for ties.
constexpr const char* kInvoicesSql = R"sql(
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000)
INSERT INTO customers (id, name, email, created_at, updated_at)
SELECT i, CASE i % 10 WHEN 0 THEN 'Northwind Traders ' || i
                      WHEN 5 THEN 'ȘTEFAN NGUYỄN ԱՐԱՄ ' || i ELSE 'Customer ' || i END,
       'billing' || i || '@example.test', 't', 't'
FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)
INSERT INTO invoices (id, number, customer_id, issue_date, due_date, currency_code, status,
                      subtotal, tax_total, total, amount_paid, balance, created_at, updated_at)
SELECT i, printf('INV-%06d', i), 1 + i % 1000, date('2020-01-01', '+' || (i % 1500) || ' days'),
       date('2020-01-01', '+' || (i % 1500 + 30) || ' days'), 'USD',
       CASE i % 4 WHEN 0 THEN 'draft' WHEN 1 THEN 'sent' WHEN 2 THEN 'paid' ELSE 'overdue' END,
       '500', '50', '550', '0', '550', 't', 't'
FROM n;
COMMIT;
)sql";

constexpr const char* kCustomersSql = R"sql(
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)
INSERT INTO customers (id, code, name, email, is_archived, created_at, updated_at)
SELECT i, 'C' || i, CASE i % 10 WHEN 0 THEN 'Northwind Traders ' || i
                               WHEN 5 THEN 'ștefan nguyễn ' || i
                               ELSE char(65 + i * 7 % 26) || 'ustomer ' || i END,
       'billing' || i || '@example.test', CASE WHEN i % 20 = 0 THEN 1 ELSE 0 END, 't', 't'
FROM n;
COMMIT;
)sql";

[[noreturn]] void fail(const char* step, const Error& e) {
  std::fprintf(stderr, "%s: %s\n", step, e.message.c_str());
  std::exit(1);
}

// Built with plain SQL, then reopened so the open folds every row into the
// search index, as it does for a database made by an older version.
std::shared_ptr<db::Db> build(const fs::path& dir, const char* sql) {
  fs::create_directories(dir);
  {
    auto db = db::Open(dir);
    if (!db) fail("open", db.error());
    if (auto built = (*db)->Read([&](db::Conn& c) { return c.ExecScript(sql); }); !built) {
      fail("build fixture", built.error());
    }
  }
  auto start = std::chrono::steady_clock::now();
  auto db = db::Open(dir);
  if (!db) fail("reopen", db.error());
  std::printf("%s: open folding every row into the search index took %.2f s\n",
              dir.filename().c_str(),
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  return *db;
}

struct Fixture {
  fs::path root = fs::temp_directory_path() / fmt::format("ledgora-bench-lists-{}", ::getpid());
  invoices::Service invoices;
  customers::Service customers;

  Fixture() {
    fs::remove_all(root);
    invoices.db = build(root / "invoices", kInvoicesSql);
    customers.db = build(root / "customers", kCustomersSql);
  }
  ~Fixture() {
    invoices.db->Close();
    customers.db->Close();
    fs::remove_all(root);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// `untimed`, when given, runs before each call outside the timing.
template <class Call>
void run(benchmark::State& state, Call call, std::function<void()> untimed = {}) {
  size_t rows = 0;
  int64_t total = 0;
  size_t n = 0;
  for (auto _ : state) {
    if (untimed) {
      state.PauseTiming();
      untimed();
      state.ResumeTiming();
    }
    auto answer = call(n++);
    if (!answer) {
      state.SkipWithError(answer.error().message.c_str());
      return;
    }
    if constexpr (requires { answer->total; }) {
      total = answer->total;
      if constexpr (requires { answer->invoices; })
        rows = answer->invoices.size();
      else
        rows = answer->customers.size();
    } else {
      total = static_cast<int64_t>(answer->size());
      rows = answer->size();
    }
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["total"] = static_cast<double>(total);
}

struct Case {
  std::string name;
  invoices::ListFilter invoiceFilter;
  customers::ListFilter customerFilter;
  int64_t offset;
  bool customersList;
  // Searches are read taking turns with this one, as keystrokes are: the
  // program keeps only the last search's matches.
  std::string otherSearch;
  // A write comes before each read, so nothing the program keeps between
  // reads serves it: the first search after a change.
  bool afterAWrite = false;
};

// A write to the books that changes no list.
void writeASetting(db::Db& db) {
  auto tx = db.Begin();
  if (!tx) fail("begin", tx.error());
  if (auto wrote =
          (*tx)->Exec("INSERT INTO settings (key, value, updated_at) VALUES ('BENCH', 'x', "
                      "'t') ON CONFLICT (key) DO UPDATE SET value = value || 'x'");
      !wrote) {
    fail("write a setting", wrote.error());
  }
  if (auto committed = tx->Commit(); !committed) fail("commit", committed.error());
}

// The filter of call `n`: the case's own and its other search take turns.
template <class Filter>
Filter turn(Filter filter, const std::string& other, size_t n) {
  if (!other.empty() && n % 2 == 1) filter.search = other;
  return filter;
}

std::vector<Case> cases() {
  return {
      {"invoices/first-page", {}, {}, 0, false},
      {"invoices/deep-page", {}, {}, kRows - 2 * kPageRows, false},
      {"invoices/status-deep-page", {.status = "paid"}, {}, kRows / 4 - 2 * kPageRows, false},
      {"invoices/search-word-first-page", {.search = "northwind"}, {}, 0, false, "orthwind"},
      {"invoices/search-word-deep-page",
       {.search = "northwind"},
       {},
       kRows / 10 - 2 * kPageRows,
       false,
       "orthwind"},
      {"invoices/search-broad-first-page", {.search = "tomer"}, {}, 0, false, "stome"},
      {"invoices/search-unicode-first-page",
       {.search = "ștefan nguyễn"},
       {},
       0,
       false,
       "ștefan nguyễ"},
      {"invoices/search-number-first-page", {.search = "inv-0123"}, {}, 0, false, "inv-0124"},
      {"invoices/search-1-char-first-page", {.search = "7"}, {}, 0, false, "8"},
      {"invoices/search-word-after-a-write",
       {.search = "northwind"},
       {},
       0,
       false,
       "orthwind",
       true},
      {"invoices/search-1-char-after-a-write", {.search = "7"}, {}, 0, false, "8", true},
      {"invoices/search-2-char-first-page", {.search = "fa"}, {}, 0, false, "an"},
      {"customers/first-page", {}, {}, 0, true},
      {"customers/deep-page", {}, {.includeArchived = true}, kRows - 2 * kPageRows, true},
      {"customers/search-word-first-page", {}, {.search = "northwind"}, 0, true, "orthwind"},
      {"customers/search-1-char-first-page", {}, {.search = "7"}, 0, true, "8"},
      {"customers/search-2-char-first-page", {}, {.search = "an"}, 0, true, "fa"},
  };
}

// The way searches too short for the trigram index ran before they read
// the index's folded text: fold every customer's name, code and e-mail on
// each call, then load the page. A second peer for those searches.
Result<customers::Page> refoldingPage(db::Db& db, const customers::ListFilter& filter,
                                      int64_t offset, int64_t limit) {
  const std::string search = casefold::Fold(filter.search);
  return db.Read([&](db::Conn& conn) -> Result<customers::Page> {
    auto st = TRY(conn.Prepare(std::string("SELECT id, name, code, email FROM customers") +
                               (filter.includeArchived ? "" : " WHERE is_archived = 0") +
                               " ORDER BY name COLLATE NOCASE ASC, id ASC"));
    std::vector<int64_t> ids;
    std::string scratch;
    auto contains = [&](int col) {
      return !st.IsNull(col) && casefold::Contains(scratch, st.Text(col), search);
    };
    while (TRY(st.Step())) {
      if (contains(1) || contains(2) || contains(3)) ids.push_back(st.Int(0));
    }
    customers::Page page{static_cast<int64_t>(ids.size()), {}};
    for (size_t i = static_cast<size_t>(offset);
         i < ids.size() && i < static_cast<size_t>(offset + limit); ++i) {
      page.customers.push_back(TRY(customers::loadByID(conn, ids[i])));
    }
    return page;
  });
}

// The same for invoices, whose number or customer's name it folds.
Result<invoices::Page> refoldingPage(db::Db& db, const invoices::ListFilter& filter, int64_t offset,
                                     int64_t limit) {
  const std::string search = casefold::Fold(filter.search);
  return db.Read([&](db::Conn& conn) -> Result<invoices::Page> {
    auto st =
        TRY(conn.Prepare("SELECT i.id, i.number, c.name FROM invoices i JOIN customers c ON "
                         "c.id = i.customer_id ORDER BY i.issue_date DESC, i.id DESC"));
    std::vector<int64_t> ids;
    std::string scratch;
    auto contains = [&](int col) { return casefold::Contains(scratch, st.Text(col), search); };
    while (TRY(st.Step())) {
      if (contains(1) || contains(2)) ids.push_back(st.Int(0));
    }
    invoices::Page page{static_cast<int64_t>(ids.size()), {}};
    for (size_t i = static_cast<size_t>(offset);
         i < ids.size() && i < static_cast<size_t>(offset + limit); ++i) {
      page.invoices.push_back(TRY(invoices::loadInvoice(conn, ids[i])));
    }
    return page;
  });
}

bool shortSearch(const Case& c) {
  const std::string& search = c.customersList ? c.customerFilter.search : c.invoiceFilter.search;
  return !search.empty() && !db::search::Indexable(casefold::Fold(search)) &&
         (c.customersList || (c.invoiceFilter.status.empty() && c.invoiceFilter.customerId == 0));
}

class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> real;
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) continue;
      real[run.benchmark_name()] = run.real_accumulated_time / static_cast<double>(run.iterations);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  auto& fx = fixture();

  for (const auto& c : cases()) {
    if (c.customersList) {
      benchmark::RegisterBenchmark((c.name + "/ListPage").c_str(), [&fx, c](benchmark::State& s) {
        run(
            s,
            [&](size_t n) {
              return fx.customers.ListPage(turn(c.customerFilter, c.otherSearch, n), c.offset,
                                           kPageRows);
            },
            c.afterAWrite ? std::function<void()>([&] { writeASetting(*fx.customers.db); })
                          : nullptr);
      })->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark((c.name + "/List").c_str(), [&fx, c](benchmark::State& s) {
        run(s,
            [&](size_t n) { return fx.customers.List(turn(c.customerFilter, c.otherSearch, n)); });
      })->Unit(benchmark::kMillisecond);
      if (shortSearch(c)) {
        benchmark::RegisterBenchmark((c.name + "/RefoldingPage").c_str(), [&fx,
                                                                           c](benchmark::State& s) {
          run(s, [&](size_t n) {
            return refoldingPage(*fx.customers.db, turn(c.customerFilter, c.otherSearch, n),
                                 c.offset, kPageRows);
          });
        })->Unit(benchmark::kMillisecond);
      }
    } else {
      benchmark::RegisterBenchmark((c.name + "/ListPage").c_str(), [&fx, c](benchmark::State& s) {
        run(
            s,
            [&](size_t n) {
              return fx.invoices.ListPage(turn(c.invoiceFilter, c.otherSearch, n), c.offset,
                                          kPageRows);
            },
            c.afterAWrite ? std::function<void()>([&] { writeASetting(*fx.invoices.db); })
                          : nullptr);
      })->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark((c.name + "/List").c_str(), [&fx, c](benchmark::State& s) {
        run(s, [&](size_t n) { return fx.invoices.List(turn(c.invoiceFilter, c.otherSearch, n)); });
      })->Unit(benchmark::kMillisecond);
      if (shortSearch(c)) {
        benchmark::RegisterBenchmark((c.name + "/RefoldingPage").c_str(), [&fx,
                                                                           c](benchmark::State& s) {
          run(s, [&](size_t n) {
            return refoldingPage(*fx.invoices.db, turn(c.invoiceFilter, c.otherSearch, n), c.offset,
                                 kPageRows);
          });
        })->Unit(benchmark::kMillisecond);
      }
    }
  }

  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\n%d rows per page, %d invoices, %d customers; peer: List with the same filter\n",
              kPageRows, kRows, kRows);
  for (const auto& c : cases()) {
    auto page = reporter.real.find(c.name + "/ListPage"),
         list = reporter.real.find(c.name + "/List");
    if (page == reporter.real.end() || list == reporter.real.end()) continue;
    std::printf("%-40s offset %6lld: ListPage %8.2f ms, List %8.2f ms, ratio ListPage/List %.3f\n",
                c.name.c_str(), static_cast<long long>(c.offset), page->second * 1e3,
                list->second * 1e3, page->second / list->second);
    if (auto refold = reporter.real.find(c.name + "/RefoldingPage");
        refold != reporter.real.end()) {
      std::printf(
          "%-40s offset %6lld: ListPage %8.2f ms, refolding every row (the path before) "
          "%8.2f ms, ratio %.3f\n",
          c.name.c_str(), static_cast<long long>(c.offset), page->second * 1e3,
          refold->second * 1e3, page->second / refold->second);
    }
  }
  return 0;
}
