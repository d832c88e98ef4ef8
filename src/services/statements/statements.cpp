#include "statements/statements.h"

#include <algorithm>
#include <deque>
#include <iterator>

#include <fmt/format.h>

#include "dates/dates.h"
#include "decimal/decimal.h"
#include "statements/tally.h"

namespace ledgora::statements {

namespace {

// Void and draft invoices never reach a customer's account.
constexpr const char* kCounts = "status NOT IN ('void', 'draft')";

struct CustomerRow {
  std::string name, email, address, currency;
};

// A line as read, before it has a place and a balance: only what the rows
// give, so the list stays small while it grows. The arithmetic runs once
// the lines are in order.
struct Entry {
  std::string date, reference, description;
  std::optional<SmallAmount> small;
  std::string bigAmount;  // the stored text, kept only when it is not small
  bool isDebit = false;
  // Place among lines of the same day: what was charged, then what
  // settled or credited it, then what was paid back of a credit.
  uint8_t rank = 0;

  Posting posting() const { return {small, bigAmount, isDebit}; }
};

// Reads a stored amount, naming where it was found when it cannot be read.
// The context is formatted only on failure: statements read tens of
// thousands of amounts.
template <class... Args>
Status readMoney(std::string_view text, std::optional<SmallAmount>& small, std::string& big,
                 fmt::format_string<Args...> context, Args&&... args) {
  small = ParseSmall(text);
  if (small) return Ok();
  if (auto value = decimal::Parse(text); !value) {
    return Fail(fmt::format("{}: {}", fmt::format(context, std::forward<Args>(args)...),
                            value.error().message));
  }
  big = text;
  return Ok();
}

// YYYYMMDD for a date written YYYY-MM-DD, which orders such dates as their
// text does; nothing for any other text.
std::optional<uint32_t> dayNumber(const std::string& date) {
  if (date.size() != 10 || date[4] != '-' || date[7] != '-') return std::nullopt;
  uint32_t n = 0;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (date[i] < '0' || date[i] > '9') return std::nullopt;
    n = n * 10 + static_cast<uint32_t>(date[i] - '0');
  }
  return n;
}

// The order lines are shown in: by date, then by rank (an invoice, then
// payments and credit notes, then refunds), and otherwise as the queries
// returned them (each by its date then id, invoices first, then payments,
// credit notes and refunds). Each query already returns its lines by date,
// so the runs merge in one pass each; a stored date SQLite orders
// differently from its text falls back to a stable sort.
template <class Before>
std::vector<uint32_t> orderOf(size_t count, const std::vector<size_t>& runEnds, Before before) {
  std::vector<uint32_t> order(count);
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  size_t runStart = 0;
  for (size_t end : runEnds) {
    const auto first = order.begin() + static_cast<std::ptrdiff_t>(runStart);
    const auto last = order.begin() + static_cast<std::ptrdiff_t>(end);
    if (!std::is_sorted(first, last, before)) {
      std::stable_sort(order.begin(), order.end(), before);
      return order;
    }
    runStart = end;
  }
  // std::merge takes from the first run on ties, which keeps the order.
  std::vector<uint32_t> merged;
  merged.reserve(order.size());
  size_t doneEnd = 0;
  for (size_t end : runEnds) {
    if (end == doneEnd) continue;
    if (doneEnd == 0) {
      doneEnd = end;
      continue;
    }
    merged.clear();
    std::merge(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(doneEnd),
               order.begin() + static_cast<std::ptrdiff_t>(doneEnd),
               order.begin() + static_cast<std::ptrdiff_t>(end), std::back_inserter(merged),
               before);
    std::copy(merged.begin(), merged.end(), order.begin());
    doneEnd = end;
  }
  return order;
}

std::vector<uint32_t> lineOrder(const std::vector<Entry>& entries,
                                const std::vector<size_t>& runEnds) {
  // Dates compared as numbers when every one is written the usual way.
  std::vector<uint32_t> days;
  days.reserve(entries.size());
  for (const Entry& e : entries) {
    auto day = dayNumber(e.date);
    if (!day) break;
    days.push_back(*day);
  }
  if (days.size() == entries.size()) {
    return orderOf(entries.size(), runEnds, [&](uint32_t x, uint32_t y) {
      if (days[x] != days[y]) return days[x] < days[y];
      return entries[x].rank < entries[y].rank;
    });
  }
  return orderOf(entries.size(), runEnds, [&](uint32_t x, uint32_t y) {
    const Entry& a = entries[x];
    const Entry& b = entries[y];
    if (a.date != b.date) return a.date < b.date;
    return a.rank < b.rank;
  });
}

// Issued credit notes and their refunds count with the invoice they
// correct: a credit lowers what the customer owes, a refund raises it back.
const std::string& creditsOfCountingInvoices() {
  static const std::string from = fmt::format(
      "FROM credit_notes n JOIN invoices i ON i.id = n.invoice_id "
      "WHERE n.status = 'issued' AND i.customer_id = ? AND i.currency_code = ? "
      "AND i.{}",
      kCounts);
  return from;
}
const std::string& refundsOfCountingInvoices() {
  static const std::string from = fmt::format(
      "FROM credit_note_refunds r JOIN credit_notes n ON n.id = r.credit_note_id "
      "JOIN invoices i ON i.id = n.invoice_id "
      "WHERE n.status = 'issued' AND i.customer_id = ? AND i.currency_code = ? "
      "AND i.{}",
      kCounts);
  return from;
}

Status readCreditNotes(db::Conn& conn, const Statement& st, std::vector<Entry>& entries) {
  auto stmt = TRY_WRAP(
      conn.Query("SELECT n.issue_date, n.number, n.total, i.number " + creditsOfCountingInvoices() +
                     " AND n.issue_date >= ? AND n.issue_date <= ? ORDER BY n.issue_date, n.id",
                 st.customerId, st.currencyCode, st.fromDate, st.toDate),
      "query credit notes");
  while (TRY_WRAP(stmt.Step(), "iterate credit notes")) {
    Entry& e = entries.emplace_back();
    e.rank = 1;
    e.date = stmt.Text(0);
    e.reference = stmt.Text(1);
    TRY(readMoney(stmt.View(2), e.small, e.bigAmount, "credit note {} total", e.reference));
    e.description = fmt::format("Credit note {} for {}", e.reference, stmt.View(3));
  }
  return Ok();
}

Status readRefunds(db::Conn& conn, const Statement& st, std::vector<Entry>& entries) {
  auto stmt = TRY_WRAP(
      conn.Query("SELECT r.refund_date, r.amount, r.method, r.reference, n.number " +
                     refundsOfCountingInvoices() +
                     " AND r.refund_date >= ? AND r.refund_date <= ? ORDER BY r.refund_date, r.id",
                 st.customerId, st.currencyCode, st.fromDate, st.toDate),
      "query refunds");
  while (TRY_WRAP(stmt.Step(), "iterate refunds")) {
    Entry& e = entries.emplace_back();
    e.isDebit = true;
    e.rank = 2;
    const std::string_view number = stmt.View(4);
    TRY(readMoney(stmt.View(1), e.small, e.bigAmount, "refund amount for credit note {}", number));
    e.date = stmt.Text(0);
    e.reference = stmt.View(3);
    e.description = fmt::format("Refund for {}", number);
    if (const std::string_view method = stmt.View(2); !method.empty()) {
      e.description.append(" (").append(method).append(")");
    }
  }
  return Ok();
}

}  // namespace

Result<std::string> computeBalanceUpTo(db::Conn& conn, int64_t customerId,
                                       const std::string& currency, const std::string& date) {
  // Amounts that are not small keep their text here; a deque, so the views
  // postings hold stay put.
  std::deque<std::string> bigTexts;
  std::vector<Posting> postings;
  // Every row of the query is one amount, added when `debit`.
  auto scan = [&](const std::string& sql, bool debit, const char* what,
                  const char* context) -> Status {
    auto stmt = TRY_WRAP(conn.Query(sql, customerId, currency, date), what);
    while (TRY_WRAP(stmt.Step(), what)) {
      Posting& p = postings.emplace_back();
      p.debit = debit;
      std::string big;
      TRY(readMoney(stmt.View(0), p.small, big, "{}", context));
      if (!p.small) p.text = bigTexts.emplace_back(std::move(big));
    }
    return Ok();
  };
  TRY(scan(fmt::format("SELECT total FROM invoices WHERE customer_id = ? AND currency_code = ? "
                       "AND {} AND issue_date < ?",
                       kCounts),
           true, "opening invoices", "opening invoice total"));
  // The invoice's issue date does not matter here: a payment made before the
  // range settles part of the opening balance whenever the invoice was issued.
  TRY(scan(fmt::format("SELECT p.amount FROM invoice_payments p JOIN invoices i "
                       "ON i.id = p.invoice_id WHERE i.customer_id = ? AND i.currency_code = ? "
                       "AND i.{} AND p.payment_date < ?",
                       kCounts),
           false, "opening payments", "opening payment amount"));
  TRY(scan("SELECT n.total " + creditsOfCountingInvoices() + " AND n.issue_date < ?", false,
           "opening credit notes", "opening credit note total"));
  TRY(scan("SELECT r.amount " + refundsOfCountingInvoices() + " AND r.refund_date < ?", true,
           "opening refunds", "opening refund amount"));
  return TallyOf("0", postings, false).closing;
}

Result<Statement> Service::Generate(const Filter& filter) const {
  if (filter.customerId < 1) {
    return Fail("choose a customer for the statement", ErrorKind::Invalid);
  }
  if (auto from = dates::ParseAccountingDate(filter.fromDate); !from) {
    return Fail(fmt::format("invalid from date: {}", from.error().message), ErrorKind::Invalid);
  }
  if (auto to = dates::ParseAccountingDate(filter.toDate); !to) {
    return Fail(fmt::format("invalid to date: {}", to.error().message), ErrorKind::Invalid);
  }
  if (filter.fromDate > filter.toDate) {
    return Fail("from date must be on or before to date", ErrorKind::Invalid);
  }

  Statement st;
  st.customerId = filter.customerId;
  st.fromDate = filter.fromDate;
  st.toDate = filter.toDate;
  st.generatedAt = clock->Timestamp();

  auto customer = TRY(db->Read([&](db::Conn& conn) -> Result<std::optional<CustomerRow>> {
    auto stmt = TRY_WRAP(conn.Query("SELECT name, email, billing_address, default_currency_code "
                                    "FROM customers WHERE id = ?",
                                    filter.customerId),
                         "read customer");
    if (!TRY_WRAP(stmt.Step(), "read customer")) return std::nullopt;
    return CustomerRow{stmt.Text(0), nullableStr(stmt.OptText(1)), nullableStr(stmt.OptText(2)),
                       stmt.Text(3)};
  }));
  if (!customer) return Fail("customer not found", ErrorKind::NotFound);
  st.customerName = std::move(customer->name);
  st.customerEmail = std::move(customer->email);
  st.customerAddress = std::move(customer->address);
  st.currencyCode = std::move(customer->currency);

  // Each step is its own read so writers can get in between on the shared
  // connection; a statement is a report, not a snapshot.
  st.openingBalance = TRY(db->Read([&](db::Conn& conn) {
    return computeBalanceUpTo(conn, st.customerId, st.currencyCode, st.fromDate);
  }));

  std::vector<Entry> entries;
  TRY(db->Read([&](db::Conn& conn) -> Status {
    auto stmt = TRY_WRAP(
        conn.Query(fmt::format("SELECT issue_date, number, total FROM invoices "
                               "WHERE customer_id = ? AND currency_code = ? AND {} "
                               "AND issue_date >= ? AND issue_date <= ? ORDER BY issue_date, id",
                               kCounts),
                   st.customerId, st.currencyCode, st.fromDate, st.toDate),
        "query invoices");
    while (TRY_WRAP(stmt.Step(), "iterate invoices")) {
      Entry& e = entries.emplace_back();
      e.isDebit = true;
      e.date = stmt.Text(0);
      e.reference = stmt.Text(1);
      TRY(readMoney(stmt.View(2), e.small, e.bigAmount, "invoice {} total", e.reference));
      e.description = "Invoice " + e.reference;
    }
    return Ok();
  }));
  std::vector<size_t> runEnds{entries.size()};

  TRY(db->Read([&](db::Conn& conn) -> Status {
    auto stmt = TRY_WRAP(
        conn.Query(fmt::format("SELECT p.payment_date, p.amount, p.method, p.reference, i.number "
                               "FROM invoice_payments p JOIN invoices i ON i.id = p.invoice_id "
                               "WHERE i.customer_id = ? AND i.currency_code = ? AND i.{} "
                               "AND p.payment_date >= ? AND p.payment_date <= ? "
                               "ORDER BY p.payment_date, p.id",
                               kCounts),
                   st.customerId, st.currencyCode, st.fromDate, st.toDate),
        "query payments");
    while (TRY_WRAP(stmt.Step(), "iterate payments")) {
      Entry& e = entries.emplace_back();
      e.rank = 1;
      const std::string_view number = stmt.View(4);
      TRY(readMoney(stmt.View(1), e.small, e.bigAmount, "payment amount for invoice {}", number));
      e.date = stmt.Text(0);
      e.reference = stmt.View(3);
      const std::string_view method = stmt.View(2);
      std::string& description = e.description;
      description.reserve(32 + number.size() + method.size());
      description.append("Payment for invoice ").append(number);
      if (!method.empty()) description.append(" (").append(method).append(")");
    }
    return Ok();
  }));

  runEnds.push_back(entries.size());
  TRY(db->Read([&](db::Conn& conn) { return readCreditNotes(conn, st, entries); }));
  runEnds.push_back(entries.size());
  TRY(db->Read([&](db::Conn& conn) { return readRefunds(conn, st, entries); }));
  runEnds.push_back(entries.size());

  const std::vector<uint32_t> order = lineOrder(entries, runEnds);

  std::vector<Posting> postings;
  postings.reserve(order.size());
  for (uint32_t i : order) postings.push_back(entries[i].posting());
  Tally tally = TallyOf(st.openingBalance, postings, true);

  st.lines.reserve(entries.size());
  for (size_t k = 0; k < order.size(); ++k) {
    Entry& e = entries[order[k]];
    Line& line = st.lines.emplace_back();
    line.date = std::move(e.date);
    line.reference = std::move(e.reference);
    line.description = std::move(e.description);
    line.direction = e.isDebit ? kDebit : kCredit;
    (e.isDebit ? line.debit : line.credit) = std::move(tally.amounts[k]);
    line.runningBalance = std::move(tally.running[k]);
  }
  st.totalDebits = std::move(tally.totalDebits);
  st.totalCredits = std::move(tally.totalCredits);
  st.closingBalance = std::move(tally.closing);

  st.otherCurrencyInvoices = TRY(db->Read([&](db::Conn& conn) -> Result<int64_t> {
    auto stmt =
        TRY_WRAP(conn.Query(fmt::format("SELECT COUNT(*) FROM invoices WHERE customer_id = ? "
                                        "AND currency_code <> ? AND {} "
                                        "AND issue_date >= ? AND issue_date <= ?",
                                        kCounts),
                            st.customerId, st.currencyCode, st.fromDate, st.toDate),
                 "count other-currency invoices");
    TRY_WRAP(stmt.Step(), "count other-currency invoices");
    return stmt.Int(0);
  }));
  return st;
}

namespace {

Result<std::pair<Statement, std::string>> generateAndRender(const Service& svc,
                                                            const Filter& filter) {
  if (!svc.renderer) {
    return Fail("couldn't render the PDF — please report this bug (Settings → App → Open log)");
  }
  auto st = TRY(svc.Generate(filter));
  auto bytes = TRY(svc.renderer(st));
  return std::pair{std::move(st), std::move(bytes)};
}

}  // namespace

Result<std::string> Service::RenderPDF(const Filter& filter) const {
  auto rendered = TRY(generateAndRender(*this, filter));
  return std::move(rendered.second);
}

Result<std::pair<Statement, std::string>> GenerateAndRenderPDF(const Service& svc,
                                                               const Filter& filter) {
  return generateAndRender(svc, filter);
}

}  // namespace ledgora::statements
