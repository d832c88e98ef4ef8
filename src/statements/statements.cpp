/*
 * Builds a customer's account statement for a date range and can pass it to a renderer for the
 * PDF. Generate checks the filter, reads the customer, works out the balance before the range,
 * then gathers invoices as debits and payments as credits and merges them into dated lines with a
 * running balance. Everything but one count is limited to the customer's default currency. Amounts
 * stay Decimal until they are written as text, so totals are not added up from formatted strings.
 * A failure at any step ends the whole statement.
 */
#include "statements/statements.h"

#include <algorithm>

#include <fmt/format.h>

#include "dates/dates.h"

namespace ledgora::statements {

using decimal::Decimal;

namespace {

// Void and draft invoices never reach a customer's account.
constexpr const char* kCounts = "status NOT IN ('void', 'draft')";

struct CustomerRow {
  std::string name, email, address, currency;
};

// A line with its amount still as a number, so the running balance needs
// no second parse.
struct Entry {
  Line line;
  Decimal amount;
  bool isDebit = false;
};

// The context is formatted only on failure: it names the invoice, and
// statements read tens of thousands of amounts.
template <class... Args>
Result<Decimal> parseMoney(const std::string& text, fmt::format_string<Args...> context,
                           Args&&... args) {
  auto value = decimal::Parse(text);
  if (!value) {
    // Both messages are kept, the caller's context first and the parser's reason after it.
    return Fail(fmt::format("{}: {}", fmt::format(context, std::forward<Args>(args)...),
                            value.error().message));
  }
  return *std::move(value);
}

}  // namespace

// Sums what the customer owes from everything strictly before `date`. Generate's own queries start
// at that date inclusively, so no row is counted twice or missed at the boundary. Earlier invoices
// of 100 and 50 with a payment of 30 give 120; a negative result means the customer has paid more
// than was invoiced.
Result<Decimal> computeBalanceUpTo(db::Conn& conn, int64_t customerId, const std::string& currency,
                                   const std::string& date) {
  Decimal balance;
  {
    auto stmt = TRY_WRAP(conn.Query(fmt::format("SELECT total FROM invoices WHERE customer_id = ? "
                                                "AND currency_code = ? AND {} AND issue_date < ?",
                                                kCounts),
                                    customerId, currency, date),
                         "opening invoices");
    while (TRY_WRAP(stmt.Step(), "scan opening invoice")) {
      balance += TRY(parseMoney(stmt.Text(0), "opening invoice total"));
    }
  }
  // The invoice's issue date does not matter here: a payment made before the
  // range settles part of the opening balance whenever the invoice was issued.
  auto stmt = TRY_WRAP(
      conn.Query(fmt::format("SELECT p.amount FROM invoice_payments p JOIN invoices i "
                             "ON i.id = p.invoice_id WHERE i.customer_id = ? AND i.currency_code = ? "
                             "AND i.{} AND p.payment_date < ?",
                             kCounts),
                 customerId, currency, date),
      "opening payments");
  while (TRY_WRAP(stmt.Step(), "scan opening payment")) {
    balance -= TRY(parseMoney(stmt.Text(0), "opening payment amount"));
  }
  return balance;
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
  // Dates are compared as text here, in the SQL and in the sort below, which holds only while text
  // order is date order, as with year, month, day at fixed width. Equal dates pass and give a
  // one-day statement.
  if (filter.fromDate > filter.toDate) {
    return Fail("from date must be on or before to date", ErrorKind::Invalid);
  }

  Statement st;
  st.customerId = filter.customerId;
  st.fromDate = filter.fromDate;
  st.toDate = filter.toDate;
  st.generatedAt = dates::NowTimestamp();

  // The optional inside the Result keeps two cases apart: a failed read returns from TRY with its
  // own error, while a missing row becomes NotFound below.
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
  const Decimal opening = TRY(db->Read([&](db::Conn& conn) {
    return computeBalanceUpTo(conn, st.customerId, st.currencyCode, st.fromDate);
  }));

  // Invoices go in first and payments second, each in the order of its query; the sort below
  // builds on that.
  std::vector<Entry> entries;
  Decimal debits;
  TRY(db->Read([&](db::Conn& conn) -> Status {
    auto stmt = TRY_WRAP(
        conn.Query(fmt::format("SELECT issue_date, number, total FROM invoices "
                               "WHERE customer_id = ? AND currency_code = ? AND {} "
                               "AND issue_date >= ? AND issue_date <= ? ORDER BY issue_date, id",
                               kCounts),
                   st.customerId, st.currencyCode, st.fromDate, st.toDate),
        "query invoices");
    while (TRY_WRAP(stmt.Step(), "iterate invoices")) {
      Entry e;
      e.isDebit = true;
      e.line.date = stmt.Text(0);
      e.line.reference = stmt.Text(1);
      // The reference is filled in before this, so a bad total can be reported with its invoice
      // number.
      e.amount = TRY(parseMoney(stmt.Text(2), "invoice {} total", e.line.reference));
      debits += e.amount;
      e.line.description = "Invoice " + e.line.reference;
      e.line.direction = kDebit;
      e.line.debit = e.amount.String();
      entries.push_back(std::move(e));
    }
    return Ok();
  }));

  Decimal credits;
  // Payments are chosen by their own date, so one may settle an invoice issued before the range.
  // The condition is written as "i." followed by kCounts, which works because kCounts begins with
  // the column name. Payments on void or draft invoices are left out, as in the opening balance.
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
      Entry e;
      std::string number = stmt.Text(4);
      e.amount = TRY(parseMoney(stmt.Text(1), "payment amount for invoice {}", number));
      credits += e.amount;
      e.line.date = stmt.Text(0);
      e.line.reference = nullableStr(stmt.OptText(3));
      e.line.description = "Payment for invoice " + number;
      std::string method = nullableStr(stmt.OptText(2));
      // Gives, for example, "Payment for invoice 17 (card)"; without a method the brackets are
      // dropped.
      if (!method.empty()) e.line.description += " (" + method + ")";
      e.line.direction = kCredit;
      e.line.credit = e.amount.String();
      entries.push_back(std::move(e));
    }
    return Ok();
  }));

  // Stable, so invoices keep their id order and payments theirs within a
  // day; an invoice paid the day it was issued shows the debit first. The
  // order is worked out on indexes so the lines themselves move only once.
  std::vector<uint32_t> order(entries.size());
  // Starts as 0, 1, 2 and so on, the order in which the entries were gathered.
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) {
    const Entry& a = entries[x];
    const Entry& b = entries[y];
    if (a.line.date != b.line.date) return a.line.date < b.line.date;
    // Two entries of the same kind on one day compare false both ways, so the stable sort leaves
    // them as gathered.
    return a.isDebit && !b.isDebit;
  });

  // From an opening of 120, an invoice of 80 and then a payment of 50 show running balances of 200
  // and 150, and 150 is the closing balance. With no entries, closing equals opening.
  Decimal running = opening;
  st.lines.reserve(entries.size());
  for (uint32_t i : order) {
    Entry& e = entries[i];
    if (e.isDebit) {
      running += e.amount;
    } else {
      running -= e.amount;
    }
    e.line.runningBalance = running.String();
    // Moves the line out of its entry, so entries must not be read for line data after this loop.
    st.lines.push_back(std::move(e.line));
  }
  st.openingBalance = opening.String();
  st.totalDebits = debits.String();
  st.totalCredits = credits.String();
  st.closingBalance = running.String();

  // Invoices in other currencies are not on the statement; this count lets the reader know that
  // they exist in the range.
  st.otherCurrencyInvoices = TRY(db->Read([&](db::Conn& conn) -> Result<int64_t> {
    auto stmt = TRY_WRAP(
        conn.Query(fmt::format("SELECT COUNT(*) FROM invoices WHERE customer_id = ? "
                               "AND currency_code <> ? AND {} "
                               "AND issue_date >= ? AND issue_date <= ?",
                               kCounts),
                   st.customerId, st.currencyCode, st.fromDate, st.toDate),
        "count other-currency invoices");
    // COUNT(*) gives one row even when nothing matches, so the step is checked for failure but not
    // for a missing row.
    TRY_WRAP(stmt.Step(), "count other-currency invoices");
    return stmt.Int(0);
  }));
  return st;
}

namespace {

Result<std::pair<Statement, std::string>> generateAndRender(const Service& svc,
                                                            const Filter& filter) {
  // Tested before Generate, so a service without a renderer fails before any database reads.
  if (!svc.renderer) {
    return Fail("couldn't render the PDF — please report this bug (Settings → App → Open log)");
  }
  auto st = TRY(svc.Generate(filter));
  auto bytes = TRY(svc.renderer(st));
  // The statement is moved only after the renderer has used it.
  return std::pair{std::move(st), std::move(bytes)};
}

}  // namespace

Result<std::string> Service::RenderPDF(const Filter& filter) const {
  auto rendered = TRY(generateAndRender(*this, filter));
  // A member of a local is not moved implicitly on return; without std::move the PDF bytes would
  // be copied.
  return std::move(rendered.second);
}

// Returns the statement with its PDF from a single Generate call, so the two show the same
// figures; separate calls could differ if the data changed in between.
Result<std::pair<Statement, std::string>> GenerateAndRenderPDF(const Service& svc,
                                                              const Filter& filter) {
  return generateAndRender(svc, filter);
}

}  // namespace ledgora::statements
