// Invoice service benchmarks on a database already holding 100,000 invoices
// (500,000 lines, 1,000 customers), each measured beside a peer in the same
// run.
//
// Create peer: the same rows — counter read and advanced, the invoice with
// its totals, five lines and the activity row — written by hand-written
// statements prepared once and reused, one transaction per invoice, on a
// copy of the same database opened the same way. It does no validation,
// no arithmetic and no read-back, so it is a floor rather than a rival.
// List peer: the same query read into the same records with a statement
// prepared once; for the search, SQLite's LIKE does the matching.
//
// Credit notes: on the same book, creating an invoice alternates with
// crediting a sent invoice in full (the credit note made, then issued, each
// timed on its own); the invoice create is the peer of both.
//
// Printed at the end: invoices per second for both creates and their ratio
// (ours/peer, higher is better), milliseconds per List call beside the
// peer's with the ratio ours/peer (lower is faster), and the median of each
// alternated operation with the ratios credit note/invoice.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "activity/activity.h"
#include "creditnotes/service.h"
#include "dates/dates.h"
#include "db/open.h"
#include "invoices/service.h"
#include "logging/logging.h"

namespace {

namespace fs = std::filesystem;
using namespace ledgora;

// The fixture script repeats this figure as a literal, both in its row generators and in the next
// invoice number, 100001, so a change here must be made there as well.
constexpr int kInvoices = 100000;
// Customer ids run from 1 to this number without gaps, which lets createInput() and createPeer()
// pick an existing customer by arithmetic alone.
constexpr int kCustomers = 1000;
constexpr const char* kSearchWord = "northwind";
// The lower-case form of the name given to customers whose id ends in 5, so finding them depends
// on folding letters outside ASCII.
constexpr const char* kUnicodeSearchWord = "ștefan nguyễn";

// The fixture in plain SQL, one transaction: every tenth customer carries
// the search word, so a search keeps about a tenth of the invoices; another
// tenth have names outside ASCII, which a search folds by the Unicode rules.
constexpr const char* kFixtureSql = R"sql(
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000)
INSERT INTO customers (id, name, email, billing_address, created_at, updated_at)
SELECT i, CASE i % 10 WHEN 0 THEN 'Northwind Traders ' || i
                      WHEN 5 THEN 'ȘTEFAN NGUYỄN ԱՐԱՄ ' || i ELSE 'Customer ' || i END,
       'billing' || i || '@example.test', i || ' Main Street', '2024-01-01T00:00:00Z',
       '2024-01-01T00:00:00Z'
FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)
INSERT INTO invoices (id, number, customer_id, issue_date, due_date, currency_code, status,
                      subtotal, tax_total, total, amount_paid, balance, notes, footer_override,
                      created_at, updated_at)
SELECT i, printf('INV-%04d', i), 1 + i % 1000, date('2020-01-01', '+' || (i % 1500) || ' days'),
       date('2020-01-01', '+' || (i % 1500 + 30) || ' days'), 'USD',
       CASE i % 4 WHEN 0 THEN 'draft' WHEN 1 THEN 'sent' WHEN 2 THEN 'paid' ELSE 'overdue' END,
       '500', '50', '550', CASE i % 4 WHEN 2 THEN '550' ELSE '0' END,
       CASE i % 4 WHEN 2 THEN '0' ELSE '550' END, NULL, NULL, '2024-01-01T00:00:00Z',
       '2024-01-01T00:00:00Z'
FROM n;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 499999)
INSERT INTO invoice_lines (invoice_id, position, description, quantity, unit_price,
                           discount_percent, tax_label, tax_rate_percent, line_subtotal,
                           line_tax, line_total)
SELECT 1 + i / 5, i % 5, 'Consulting, item ' || (i % 5 + 1), '1', '100', '0', NULL, '10', '100',
       '10', '110'
FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)
INSERT INTO activity_log (timestamp, entity_type, entity_id, action, summary, before_json,
                          after_json)
SELECT '2024-01-01T00:00:00Z', 'invoice', i, 'create',
       printf('Invoice INV-%04d created for Customer %d, USD 550', i, 1 + i % 1000), NULL, NULL
FROM n;
INSERT INTO settings (key, value, updated_at) VALUES ('INVOICE_NUMBER_NEXT', '100001', 't');
COMMIT;
)sql";

// Two identical databases, one for our service and one for the peer, so
// neither grows the other's tables.
struct Fixture {
  // The process id in the name keeps two runs at the same time out of each other's files.
  fs::path root;
  std::shared_ptr<db::Db> ours, peer;
  // Covers filling the first database and copying it, but not the two opens that follow.
  double buildSeconds = 0;

  // Builds the data once, closes it, copies the file and then opens both copies through the same
  // open(), so the two sides start from identical rows. Any failed step ends the program.
  Fixture() {
    root = fs::temp_directory_path() / fmt::format("ledgora-bench-invoices-{}", ::getpid());
    // A run that stopped early can leave its directory behind, and process ids are reused, so old
    // files are cleared before the new ones are made.
    fs::remove_all(root);
    fs::create_directories(root / "ours");
    fs::create_directories(root / "peer");
    auto start = std::chrono::steady_clock::now();
    {
      auto db = db::Open(root / "ours");
      if (!db) fail("open", db.error());
      // The script holds its own BEGIN and COMMIT, so it is run as a plain script on the
      // connection with no transaction opened around it.
      auto built = (*db)->Read([](db::Conn& c) { return c.ExecScript(kFixtureSql); });
      if (!built) fail("build fixture", built.error());
      (*db)->Close();  // checkpoints the write-ahead log into the file
    }
    // Must come after the Close above: until the log is checkpointed, rows may sit outside
    // ledgora.db, and copying that one file would leave them out of the peer's book.
    fs::copy_file(root / "ours" / "ledgora.db", root / "peer" / "ledgora.db");
    buildSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ours = open(root / "ours");
    peer = open(root / "peer");
  }
  // Drops both handles before removing the directory, so the files are not deleted while this
  // object still holds them open.
  ~Fixture() {
    ours.reset();
    peer.reset();
    fs::remove_all(root);
  }

  // Gives back a usable database or does not return, since fail() exits the process; callers
  // therefore need no check.
  static std::shared_ptr<db::Db> open(const fs::path& dir) {
    auto db = db::Open(dir);
    if (!db) fail("open", db.error());
    return *db;
  }
  [[noreturn]] static void fail(const char* step, const Error& e) {
    std::fprintf(stderr, "%s: %s\n", step, e.message.c_str());
    std::exit(1);
  }
};

// Built on first use, which main() makes before any benchmark runs, so the building is not timed.
// Statics made later, such as the services that share `ours`, are destroyed before this one, so
// their handles are gone when the destructor removes the files.
Fixture& fixture() {
  static Fixture f;
  return f;
}

// The lines mix fractions, discounts, a negative price and empty texts for discount, tax label and
// tax rate. Both sides use this one list, so changing it changes the work of both, and
// createPeer() needs readNumber() to accept each numeric text here.
const std::vector<invoices::LineInput>& fiveLines() {
  static const std::vector<invoices::LineInput> lines = {
      {"Design work", "12.5", "85", "0", "VAT 20%", "20"},
      {"Hosting, March", "1", "19.99", "", "", "20"},
      {"Support hours", "3.25", "60", "10", "VAT 20%", "20"},
      {"Licence", "2", "149.5", "5", "", "0"},
      {"Travel", "1", "-35.10", "", "", ""},
  };
  return lines;
}

// Only the customer depends on `k`: 0 gives customer 1, 999 gives customer 1000, and 1000 starts
// again at 1. The rest stays fixed, so each create does work of the same shape.
invoices::CreateInput createInput(int64_t k) {
  invoices::CreateInput in;
  in.customerId = 1 + k % kCustomers;
  in.issueDate = "2024-05-01";
  in.dueDate = "2024-05-31";
  in.currencyCode = "USD";
  in.status = "sent";
  in.notes = "Thank you for your business";
  in.lines = fiveLines();
  return in;
}

// --- ours -------------------------------------------------------------------

activity::Service& activityService() {
  static activity::Service svc{fixture().ours};
  return svc;
}

// A service on our database, logging to its trail.
template <class S>
S wiredToOurs() {
  S s;
  s.db = fixture().ours;
  // A plain pointer, so the activity service must outlive `s`. It does, because its static is
  // completed while the calling service's static is still being initialised, and statics are
  // destroyed in reverse order.
  s.activity = &activityService();
  return s;
}

invoices::Service& service() {
  static auto svc = wiredToOurs<invoices::Service>();
  return svc;
}

// Times whole Create calls one after another. The input is built inside the loop, so copying its
// lines counts towards our time too.
void createOurs(benchmark::State& state) {
  auto& svc = service();
  int64_t k = 0;
  for (auto _ : state) {
    auto made = svc.Create(createInput(k++));
    if (!made) {
      // The state loop has to be left after an error is reported, hence the break; SummaryReporter
      // then ignores the run.
      state.SkipWithError(made.error().message.c_str());
      break;
    }
    benchmark::DoNotOptimize(made->invoice.id);
  }
  state.SetItemsProcessed(state.iterations());
}

// --- peer: hand-written prepared statements ---------------------------------

class PeerStmt {
 public:
  // The persistent flag tells SQLite that the statement will be kept for a long time. The tables
  // it names must already exist, because preparing fails otherwise and ends the program.
  PeerStmt(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "prepare: %s\n", sqlite3_errmsg(db));
      std::exit(1);
    }
  }
  ~PeerStmt() { sqlite3_finalize(stmt_); }
  // SQLITE_STATIC makes SQLite keep the pointer instead of copying the text, so `s` must stay
  // alive and unchanged until the statement has run. Pass a named string, not a temporary.
  // Parameters count from 1, and the returned reference allows chaining.
  PeerStmt& text(int i, const std::string& s) {
    sqlite3_bind_text(stmt_, i, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
    return *this;
  }
  PeerStmt& null(int i) {
    sqlite3_bind_null(stmt_, i);
    return *this;
  }
  PeerStmt& integer(int i, int64_t v) {
    sqlite3_bind_int64(stmt_, i, v);
    return *this;
  }
  // Runs to the end; false on failure.
  bool run() {
    int rc;
    // Rows are discarded, so this suits statements run for their effect. Code that needs column
    // values steps through get() and must do its own reset.
    while ((rc = sqlite3_step(stmt_)) == SQLITE_ROW) {
    }
    // Without the reset the next bind on this statement would be refused. Bound values survive it,
    // so each run must rebind whatever differs from the last one. The result comes from the step,
    // kept in `rc`.
    sqlite3_reset(stmt_);
    return rc == SQLITE_DONE;
  }
  sqlite3_stmt* get() { return stmt_; }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

struct PeerLineRow {
  // Held as finished text so that no arithmetic or formatting of amounts falls inside the timed
  // loop. PeerStmt::text() keeps pointers into these strings, so the rows must not change while
  // statements use them.
  std::string description, quantity, unitPrice, discount, taxLabel, rate, subtotal, tax, total;
};

struct PeerStatements {
  // Prepares all eight statements on one connection. BEGIN IMMEDIATE takes the write lock at the
  // start, so the counter is read and advanced under the same lock. In the invoice insert ?9 fills
  // both total and balance, since nothing is paid yet, and ?11 fills both timestamps.
  explicit PeerStatements(sqlite3* h)
      : begin(h, "BEGIN IMMEDIATE"),
        commit(h, "COMMIT"),
        rollback(h, "ROLLBACK"),
        readCounter(h, "SELECT value FROM settings WHERE key = 'INVOICE_NUMBER_NEXT'"),
        writeCounter(h,
                     "INSERT INTO settings (key, value, updated_at) VALUES "
                     "('INVOICE_NUMBER_NEXT', ?1, ?2) ON CONFLICT (key) DO UPDATE SET "
                     "value = excluded.value, updated_at = excluded.updated_at"),
        insertInvoice(
            h,
            "INSERT INTO invoices (number, customer_id, issue_date, due_date, currency_code, "
            "status, subtotal, tax_total, total, amount_paid, balance, notes, footer_override, "
            "created_at, updated_at) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, '0', ?9, ?10, NULL, ?11, ?11)"),
        insertLine(
            h,
            "INSERT INTO invoice_lines (invoice_id, position, description, quantity, unit_price, "
            "discount_percent, tax_label, tax_rate_percent, line_subtotal, line_tax, line_total) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)"),
        insertActivity(h,
                       "INSERT INTO activity_log (timestamp, entity_type, entity_id, action, "
                       "summary, before_json, after_json) "
                       "VALUES (?1, 'invoice', ?2, 'create', ?3, NULL, ?4)") {}
  PeerStmt begin, commit, rollback, readCounter, writeCounter, insertInvoice, insertLine,
      insertActivity;
};

// reuse: statements prepared once for the whole run (the floor); otherwise
// prepared afresh in every transaction, as code without a statement cache
// does.
void createPeer(benchmark::State& state, bool reuse) {
  auto& fx = fixture();
  // The raw handle is used long after Read returns, so it relies on the fixture keeping the peer
  // database open for the whole benchmark.
  sqlite3* h = fx.peer->Read([](db::Conn& c) { return c.Handle(); });

  // The same figures our service stores, worked out once.
  std::vector<PeerLineRow> rows;
  decimal::Decimal subtotal, tax, total;
  for (const auto& l : fiveLines()) {
    // The results are dereferenced unchecked, which holds only while every numeric text in
    // fiveLines(), the empty ones included, is one that readNumber() accepts.
    auto q = *invoices::readNumber(l.quantity), p = *invoices::readNumber(l.unitPrice),
         d = *invoices::readNumber(l.discountPercent), r = *invoices::readNumber(l.taxRatePercent);
    // Uses the invoice code's own calculation rather than a second version of it, so the peer's
    // stored amounts follow any change in rounding or tax rules.
    auto f = invoices::lineFigures(q, p, d, r);
    subtotal += f.subtotal;
    tax += f.tax;
    total += f.total;
    rows.push_back({l.description, q.String(), p.String(), d.String(), l.taxLabel, r.String(),
                    f.subtotal.String(), f.tax.String(), f.total.String()});
  }
  // Supplies the header fields that are the same for each invoice; the customer it carries is not
  // used, as the loop works out its own.
  const auto in = createInput(0);
  const std::string subtotalText = subtotal.String(), taxText = tax.String(),
                    totalText = total.String();

  // Lives outside the loop, so with `reuse` the preparing happens before timing starts and the
  // finalising after it ends.
  std::optional<PeerStatements> kept;
  if (reuse) kept.emplace(h);
  int64_t k = 0;
  for (auto _ : state) {
    // Declared inside the loop on purpose: without `reuse`, preparing and finalising all eight
    // statements is then part of each iteration's time.
    std::optional<PeerStatements> fresh;
    if (!reuse) fresh.emplace(h);
    PeerStatements& st = reuse ? *kept : *fresh;
    // Read once per invoice, so the counter, the invoice and the activity row carry the same
    // timestamp.
    const std::string now = dates::NowTimestamp();
    // The same cycle as createInput(), so both sides spread their invoices over customers in the
    // same order.
    const auto customer = 1 + k++ % kCustomers;
    // From here `ok` carries the first failure forward: the later writes are guarded by it and are
    // skipped once it is false.
    bool ok = st.begin.run();
    if (sqlite3_step(st.readCounter.get()) != SQLITE_ROW) ok = false;
    // The column text belongs to the statement and is no longer valid after the reset below, so it
    // is turned into a number first.
    const int64_t next =
        std::stoll(reinterpret_cast<const char*>(sqlite3_column_text(st.readCounter.get(), 0)));
    sqlite3_reset(st.readCounter.get());
    // The first invoice reads 100001, becomes INV-100001 and stores 100002 for the next. The width
    // of four is a minimum, so 7 would give INV-0007 while longer numbers keep all their digits.
    const std::string number = fmt::format("INV-{:04d}", next), nextText = std::to_string(next + 1);
    ok = ok && st.writeCounter.text(1, nextText).text(2, now).run();
    ok = ok && st.insertInvoice.text(1, number)
                   .integer(2, customer)
                   .text(3, in.issueDate)
                   .text(4, in.dueDate)
                   .text(5, in.currencyCode)
                   .text(6, in.status)
                   .text(7, subtotalText)
                   .text(8, taxText)
                   .text(9, totalText)
                   .text(10, in.notes)
                   .text(11, now)
                   .run();
    // Has to be read before the line inserts, as each of those replaces the connection's last row
    // id with its own.
    const int64_t id = sqlite3_last_insert_rowid(h);
    // Stops at the first line that fails. Positions start at 0, as they do in the fixture.
    for (size_t i = 0; ok && i < rows.size(); ++i) {
      const auto& r = rows[i];
      auto& line = st.insertLine;
      line.integer(1, id).integer(2, static_cast<int64_t>(i)).text(3, r.description);
      line.text(4, r.quantity).text(5, r.unitPrice).text(6, r.discount);
      // The null must be bound explicitly, because bindings survive a reset: the second line has
      // no label and would otherwise be stored with the first line's "VAT 20%".
      if (r.taxLabel.empty())
        line.null(7);
      else
        line.text(7, r.taxLabel);
      ok = line.text(8, r.rate).text(9, r.subtotal).text(10, r.tax).text(11, r.total).run();
    }
    const std::string summary =
        fmt::format("Invoice {} created for Customer {}, USD {}", number, customer, totalText);
    // Doubled braces print as single ones. The numbered arguments let one value appear several
    // times: {0} is both balance and total, and {2} fills the customer's id, name, e-mail and
    // address.
    const std::string after = fmt::format(
        R"({{"amountPaid":"0","balance":"{0}","currencyCode":"USD","customerBillingAddress":"{2} Main Street","customerEmail":"billing{2}@example.test","customerId":{2},"customerName":"Customer {2}","dueDate":"2024-05-31","footerOverride":null,"id":{3},"issueDate":"2024-05-01","notes":"Thank you for your business","number":"{1}","status":"sent","subtotal":"{4}","taxTotal":"{5}","total":"{0}"}})",
        totalText, number, customer, id, subtotalText, taxText);
    ok = ok && st.insertActivity.text(1, now).integer(2, id).text(3, summary).text(4, after).run();
    ok = ok && st.commit.run();
    if (!ok) {
      // The message is taken before the rollback, which would replace the connection's last error.
      // The rollback then ends the open transaction, so later benchmarks on this connection can
      // begin their own.
      state.SkipWithError(sqlite3_errmsg(h));
      st.rollback.run();
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

// --- List -------------------------------------------------------------------

void listOurs(benchmark::State& state, std::string search) {
  auto& svc = service();
  size_t found = 0;
  for (auto _ : state) {
    auto listed = svc.List(invoices::ListFilter{.search = search});
    if (!listed) {
      state.SkipWithError(listed.error().message.c_str());
      break;
    }
    found = listed->size();
  }
  state.counters["invoices"] = static_cast<double>(found);
}

void listPeer(benchmark::State& state, std::string search) {
  auto& fx = fixture();
  sqlite3* h = fx.peer->Read([](db::Conn& c) { return c.Handle(); });
  // The column order here is a contract with the loop below, which reads columns 0 to 18 by
  // position; adding or moving one means renumbering the reads.
  std::string sql =
      "SELECT i.id, i.number, i.customer_id, c.name, c.email, c.billing_address, i.issue_date, "
      "i.due_date, i.currency_code, i.status, i.subtotal, i.tax_total, i.total, i.amount_paid, "
      "i.balance, i.notes, i.footer_override, i.created_at, i.updated_at "
      "FROM invoices i JOIN customers c ON c.id = i.customer_id";
  // Both conditions share ?1, so one bind serves them. With no search the parameter does not
  // exist, which is why the bind in the loop is conditional too.
  if (!search.empty()) sql += " WHERE i.number LIKE ?1 OR c.name LIKE ?1";
  sql += " ORDER BY i.issue_date DESC, i.id DESC";
  PeerStmt stmt(h, sql.c_str());
  // Becomes "%northwind%" for "northwind", matching the word anywhere. It is bound without a copy,
  // so it has to outlive the loop. A % or _ inside the search would act as a wildcard; the words
  // used here have neither.
  const std::string pattern = "%" + search + "%";
  auto col = [&](int i) {
    auto p = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), i));
    // The length is asked after the text, so it is the byte count of the UTF-8 form just fetched.
    // NULL becomes an empty string.
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt.get(), i)))
             : std::string();
  };
  auto opt = [&](int i) -> std::optional<std::string> {
    // Keeps NULL apart from an empty text. The type is checked before the text is fetched, because
    // SQLite leaves it undefined after a conversion.
    if (sqlite3_column_type(stmt.get(), i) == SQLITE_NULL) return std::nullopt;
    return col(i);
  };
  size_t found = 0;
  for (auto _ : state) {
    if (!search.empty()) stmt.text(1, pattern);
    // Made afresh in each iteration, so allocating and freeing the records is part of the peer's
    // time.
    std::vector<invoices::Invoice> out;
    while (sqlite3_step(stmt.get()) == SQLITE_ROW) {
      invoices::Invoice v;
      v.id = sqlite3_column_int64(stmt.get(), 0);
      v.number = col(1);
      v.customerId = sqlite3_column_int64(stmt.get(), 2);
      v.customerName = col(3);
      v.customerEmail = col(4);
      v.customerBillingAddress = col(5);
      v.issueDate = col(6);
      v.dueDate = col(7);
      v.currencyCode = col(8);
      v.status = col(9);
      v.subtotal = col(10);
      v.taxTotal = col(11);
      v.total = col(12);
      v.amountPaid = col(13);
      v.balance = col(14);
      v.notes = opt(15);
      v.footerOverride = opt(16);
      v.createdAt = col(17);
      v.updatedAt = col(18);
      out.push_back(std::move(v));
    }
    // Returns the statement to its start so the next iteration can bind and run the query again.
    sqlite3_reset(stmt.get());
    found = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["invoices"] = static_cast<double>(found);
}

// --- credit notes beside invoices -------------------------------------------

// Seconds each alternated operation took, one entry per iteration.
struct Alternation {
  std::vector<double> invoice, creditCreate, creditIssue, creditBoth;
};

// Kept outside the benchmark function because printAlternation() reads the samples after the
// benchmarks have finished.
Alternation& alternation() {
  static Alternation a;
  return a;
}

creditnotes::Service& creditNotes() {
  static auto svc = wiredToOurs<creditnotes::Service>();
  return svc;
}

// Times one call by the steady clock. Callers assign the result to a variable of their own inside
// `f`, so it stays available afterwards.
template <class F>
double secondsOf(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each iteration creates an invoice, then a full credit note on an older sent one, then issues
// that note. Taking turns puts the operations on the same growing book, so drift in the machine or
// the file affects them alike.
void alternateOurs(benchmark::State& state) {
  auto& invoiceSvc = service();
  auto& notes = creditNotes();
  auto& times = alternation();
  int64_t k = 0;
  int64_t sent = 1;  // every fourth invoice of the fixture from the first is sent
  for (auto _ : state) {
    Result<invoices::Detail> made;
    // Building the input is inside the timing, as it is in createOurs(); the credit note's input
    // is built outside it.
    times.invoice.push_back(secondsOf([&] { made = invoiceSvc.Create(createInput(k++)); }));
    creditnotes::CreateInput in;
    in.invoiceId = sent;
    in.full = true;
    // Moves on to the next sent invoice: 1, 5, 9 and so on. The 2000 iterations registered in
    // main() end at 1 + 4 * 1999 = 7997, well inside the fixture.
    sent += 4;
    Result<creditnotes::Detail> credit, issued;
    times.creditCreate.push_back(secondsOf([&] { credit = notes.Create(in); }));
    if (credit) {
      times.creditIssue.push_back(secondsOf([&] { issued = notes.Issue(credit->creditNote.id); }));
      // Adds the two samples just pushed, so the sum belongs to a single credit note.
      times.creditBoth.push_back(times.creditCreate.back() + times.creditIssue.back());
    }
    // Checked in the order the calls were made, so the first failure is the one reported. When the
    // credit note was not made, `issued` was not assigned, and the chain stops before looking at
    // it.
    const Error* failed = !made     ? &made.error()
                          : !credit ? &credit.error()
                          : !issued ? &issued.error()
                                    : nullptr;
    if (failed) {
      state.SkipWithError(failed->message.c_str());
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

double mean(const std::vector<double>& v) {
  double sum = 0;
  for (double x : v) sum += x;
  return v.empty() ? 0 : sum / static_cast<double>(v.size());
}

// Takes a copy because nth_element reorders its input. With an even count it returns the upper of
// the two middle values: 10, 20, 30, 40 gives 30.
double median(std::vector<double> v) {
  if (v.empty()) return 0;
  auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
  std::nth_element(v.begin(), mid, v.end());
  return *mid;
}

void printAlternation() {
  const auto& t = alternation();
  // Prints nothing when the benchmark was filtered out or no credit note was completed, which also
  // keeps the divisions below from using empty samples.
  if (t.creditBoth.empty()) return;
  // The mean carries the commits' disk flushes, which the median mostly leaves out.
  const double invoice = median(t.invoice), invoiceMean = mean(t.invoice);
  std::printf(
      "credit note vs invoice on a book of %d invoices, %zu of each alternated: invoice create "
      "(5 lines) median %.0f us, mean %.0f us\n",
      kInvoices, t.invoice.size(), invoice * 1e6, invoiceMean * 1e6);
  for (const auto& [label, samples] :
       {std::pair<const char*, const std::vector<double>*>{"credit note create (in full, 5 lines)",
                                                           &t.creditCreate},
        {"credit note issue", &t.creditIssue},
        {"credit note create + issue", &t.creditBoth}}) {
    // Like is compared with like: the median is divided by the invoice median and the mean by the
    // invoice mean.
    const double m = median(*samples), avg = mean(*samples);
    std::printf(
        "  %s median %.0f us, ratio credit note/invoice %.2f; mean %.0f us, ratio %.2f (lower is "
        "faster)\n",
        label, m * 1e6, m / invoice, avg * 1e6, avg / invoiceMean);
  }
}

// --- summary ----------------------------------------------------------------

class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  // Seconds per iteration by benchmark name (without the "/iterations:N" suffix).
  std::map<std::string, double> real, cpu;

  // Passes the runs to the console reporter first, so the usual table still appears, then keeps
  // the times that main() needs for its ratios.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // Leaves out aggregates and failed runs, so a name missing from the maps means there is no
      // usable result; the zero check protects the division below.
      if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) continue;
      std::string name = run.benchmark_name();
      // Turns "invoices/create/ours/iterations:3000" into the name main() looks up. Without the
      // suffix find returns npos and the whole name is kept.
      name = name.substr(0, name.find("/iterations:"));
      // The accumulated time is in seconds whatever unit the benchmark displays. With repetitions
      // the last one replaces those before it.
      real[name] = run.real_accumulated_time / static_cast<double>(run.iterations);
      cpu[name] = run.cpu_accumulated_time / static_cast<double>(run.iterations);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  // Builds the databases now, so that the cost does not fall on whichever benchmark runs first.
  auto& fx = fixture();
  std::printf("fixture: %d invoices, %d lines, %d customers, built in %.1f s\n", kInvoices,
              kInvoices * 5, kCustomers, fx.buildSeconds);

  // Create runs a fixed number of times so both sides add the same rows.
  const int64_t kCreates = 3000;
  // Benchmarks run in the order they are registered, so by default the lists further down read
  // books that the creates have already added to.
  benchmark::RegisterBenchmark("invoices/create/ours", createOurs)
      ->Iterations(kCreates)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("invoices/create/handwritten", createPeer, true)
      ->Iterations(kCreates)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("invoices/create/handwritten-unprepared", createPeer, false)
      ->Iterations(kCreates)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("invoices/list/ours", listOurs, std::string())
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("invoices/list/handwritten", listPeer, std::string())
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("invoices/search/ours", listOurs, std::string(kSearchWord))
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("invoices/search/handwritten", listPeer, std::string(kSearchWord))
      ->Unit(benchmark::kMillisecond);
  // SQLite's LIKE folds ASCII only, so this peer finds nothing: a floor for the time alone.
  benchmark::RegisterBenchmark("invoices/search-unicode/ours", listOurs,
                               std::string(kUnicodeSearchWord))
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("invoices/search-unicode/handwritten", listPeer,
                               std::string(kUnicodeSearchWord))
      ->Unit(benchmark::kMillisecond);

  // Fixed too, so each sent invoice it credits is credited once.
  benchmark::RegisterBenchmark("creditnotes/alternating-with-invoice-create/ours", alternateOurs)
      ->Iterations(2000)
      ->Unit(benchmark::kMicrosecond);

  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  auto& real = reporter.real;
  auto& cpu = reporter.cpu;
  // Looks a name up without operator[], which would insert a zero time for a benchmark that did
  // not run.
  auto has = [&](const std::string& name) { return real.count(name) > 0; };
  const std::string ours = "invoices/create/ours";
  for (const auto& [peer, label] :
       {std::pair<std::string, const char*>{"invoices/create/handwritten",
                                            "handwritten statements prepared once (the floor)"},
        {"invoices/create/handwritten-unprepared",
         "the same handwritten statements prepared in every transaction"}}) {
    if (!has(ours) || !has(peer)) continue;
    // Rates are the inverse of times, so the ratio divides the peer's seconds by ours: 0.002 s
    // against 0.001 s is 500 against 1000 invoices per second, a ratio of 0.50.
    std::printf(
        "create with 5 lines and activity row vs %s: ours %.0f invoices/s, peer %.0f invoices/s, "
        "ratio ours/peer %.2f wall clock (%.2f on CPU time: ours %.0f, peer %.0f invoices/s); "
        "higher is better\n",
        label, 1 / real[ours], 1 / real[peer], real[peer] / real[ours], cpu[peer] / cpu[ours],
        1 / cpu[ours], 1 / cpu[peer]);
  }
  // The ratio here divides times directly, ours by the peer's, so unlike the create ratio above a
  // smaller figure is better for us.
  for (const char* op : {"list", "search", "search-unicode"}) {
    auto o = fmt::format("invoices/{}/ours", op), p = fmt::format("invoices/{}/handwritten", op);
    if (!has(o) || !has(p)) continue;
    std::printf(
        "List %s on %d invoices vs handwritten statement: ours %.1f ms/call, peer %.1f "
        "ms/call, ratio ours/peer %.2f (lower is faster)\n",
        op == std::string("list")     ? "with no filter"
        : op == std::string("search") ? "with a search word"
                                      : "with a search word outside ASCII",
        kInvoices, real[o] * 1e3, real[p] * 1e3, real[o] / real[p]);
  }
  printAlternation();
  return 0;
}
