/*
 * Turns the typed text of invoice lines into checked, rounded and stored figures, then rebuilds
 * the invoice's totals from what is stored. The checks and the insert both parse through
 * readNumber and calculate through lineFigures, so the amount held against the limit is the amount
 * written. insertLines repeats the parsing but not the range checks, which is why the set is
 * validated beforehand. recomputeTotals works from table rows alone, so it has to run after the
 * lines, payments or credit notes have changed, in the same transaction.
 */
#include "invoices/lines.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/limits.h"
#include "base/text.h"
#include "invoices/einvoice_data.h"
#include "invoices/service.h"

namespace ledgora::invoices {
namespace {

using decimal::Decimal;

// Built once, on first use, and shared by the percentage arithmetic and the 0 to 100 range checks.
const Decimal& hundred() {
  static const Decimal value(100);
  return value;
}

tl::unexpected<Error> invalid(std::string message) {
  return Fail(std::move(message), ErrorKind::Invalid);
}

Status tooLarge(int n, std::string_view what) {
  return Fail(fmt::format("line {}: {} is too large", n, what), ErrorKind::Invalid);
}

}  // namespace

// 99999999999999 scaled by 10^-2 is 999999999999.99. kMoneyLimitText spells out the same amount
// for messages, so the two have to change together.
const Decimal& MoneyLimit() {
  static const Decimal limit(mpz_class(99999999999999L), -2);
  return limit;
}

// A blank field parses as "0", so a line with no discount typed passes the checks and is stored
// with discount 0.
Result<Decimal> readNumber(std::string_view text) {
  auto trimmed = text::Trim(text);
  return decimal::Parse(trimmed.empty() ? std::string_view("0") : trimmed);
}

// Quantity 3 at 19.99 with 10 percent off and 20 percent tax: the factor is 0.9, 53.973 rounds to
// a subtotal of 53.97, 10.794 rounds to a tax of 10.79, and the total is 64.76. The total needs no
// rounding of its own, being the sum of two rounded amounts.
LineFigures lineFigures(const Decimal& quantity, const Decimal& unitPrice,
                        const Decimal& discountPercent, const Decimal& taxRatePercent) {
  Decimal factor = (hundred() - discountPercent).Div(hundred());
  Decimal subtotal = (quantity * unitPrice * factor).Round(2);
  Decimal tax = (subtotal * taxRatePercent).Div(hundred()).Round(2);
  Decimal total = subtotal + tax;
  return {std::move(subtotal), std::move(tax), std::move(total)};
}

Decimal lineTotal(const Decimal& quantity, const Decimal& unitPrice, const Decimal& discountPercent,
                  const Decimal& taxRatePercent) {
  return lineFigures(quantity, unitPrice, discountPercent, taxRatePercent).total;
}

// The zero hides a parse failure, so a caller that must report bad input has to run ValidateLine
// on the same text first.
Decimal parsedLineTotal(const LineInput& line) {
  auto q = readNumber(line.quantity);
  auto p = readNumber(line.unitPrice);
  auto d = readNumber(line.discountPercent);
  auto r = readNumber(line.taxRatePercent);
  if (!q || !p || !d || !r) return Decimal();
  return lineTotal(*q, *p, *d, *r);
}

// Stops at the first problem. All four numbers are parsed before any range is checked, so an
// unreadable tax rate is reported ahead of a quantity that is too large.
Status ValidateLine(int n, std::string_view description, std::string_view quantity,
                    std::string_view unitPrice, std::string_view discountPercent,
                    std::string_view taxRatePercent) {
  if (text::Trim(description).empty()) {
    return Fail(fmt::format("line {}: description is required", n), ErrorKind::Invalid);
  }
  // Measured after trimming, to match insertLines, which stores the trimmed description.
  if (limits::TooLong(text::Trim(description), limits::kDescription)) {
    return invalid(
        limits::TooLongMessage(fmt::format("line {}: description", n), limits::kDescription));
  }
  // The message quotes the text as typed, before trimming, so the user can recognise the entry.
  auto number = [&](std::string_view typed, std::string_view what) -> Result<Decimal> {
    auto value = readNumber(typed);
    if (!value) {
      return Fail(fmt::format("line {}: {} {} is not a valid number", n, what, text::Quote(typed)),
                  ErrorKind::Invalid);
    }
    return value;
  };
  Decimal q = TRY(number(quantity, "quantity"));
  Decimal p = TRY(number(unitPrice, "unit price"));
  Decimal d = TRY(number(discountPercent, "discount"));
  Decimal r = TRY(number(taxRatePercent, "tax rate"));

  auto precise = [&](const Decimal& value, std::string_view what) -> Status {
    if (decimal::WithinInputPrecision(value)) return Ok();
    return invalid(limits::TooManyDigitsMessage(fmt::format("line {}: {}", n, what)));
  };
  const Decimal& limit = MoneyLimit();
  // Compared by absolute value: a negative quantity or unit price is accepted and gives a negative
  // line.
  if (q.Abs() > limit) return tooLarge(n, "quantity");
  TRY(precise(q, "quantity"));
  if (p.Abs() > limit) return tooLarge(n, "unit price");
  TRY(precise(p, "unit price"));
  // Keeps the factor in lineFigures between 0 and 1, so a discount can shrink a line to nothing
  // but can't flip its sign.
  if (d.Sign() < 0 || d > hundred()) {
    return Fail(fmt::format("line {}: discount must be between 0 and 100", n), ErrorKind::Invalid);
  }
  TRY(precise(d, "discount"));
  if (r.Sign() < 0 || r > hundred()) {
    return Fail(fmt::format("line {}: tax rate must be between 0 and 100", n), ErrorKind::Invalid);
  }
  TRY(precise(r, "tax rate"));
  // Inputs within their own limits can still multiply past it: 1000000 at 1000000 is
  // 1000000000000. With the rate already known not to be negative, tax has the subtotal's sign, so
  // bounding the total bounds both parts too.
  if (lineTotal(q, p, d, r).Abs() > limit) {
    return Fail(fmt::format("line {}: line total can't be more than {}", n, kMoneyLimitText),
                ErrorKind::Invalid);
  }
  return Ok();
}

Status ValidateLineSet(const std::vector<LineInput>& lines) {
  Decimal sum;
  for (size_t i = 0; i < lines.size(); ++i) {
    const auto& l = lines[i];
    TRY(ValidateLine(static_cast<int>(i + 1), l.description, l.quantity, l.unitPrice,
                     l.discountPercent, l.taxRatePercent));
    // Measured untrimmed, because insertLines stores a label that isn't blank exactly as typed.
    if (limits::TooLong(l.taxLabel, limits::kShortText)) {
      return invalid(
          limits::TooLongMessage(fmt::format("line {}: tax label", i + 1), limits::kShortText));
    }
    TRY(ValidateLineCodes(static_cast<int>(i + 1), l.unitCode, l.vatCategory));
    // ValidateLine has just parsed these same four fields, so the zero fallback of parsedLineTotal
    // can't come into play here.
    sum += parsedLineTotal(l);
  }
  // Only the final sum counts. Two lines of 600000000000 each pass alone but fail together, while
  // a negative line may bring a larger running sum back within the limit.
  if (sum.Abs() > MoneyLimit()) {
    return Fail(
        fmt::format("invoice total can't be more than {} — split it across several invoices",
                    kMoneyLimitText),
        ErrorKind::Invalid);
  }
  return Ok();
}

Status insertLines(db::Tx& tx, int64_t invoiceId, const std::vector<LineInput>& lines) {
  // One row's values, ready to bind. The description is a view rather than a copy, so the text it
  // points to must stay alive until the statements have run.
  struct Row {
    std::string_view description;
    std::string quantity, unitPrice, discount;
    std::optional<std::string> taxLabel;
    std::string rate, subtotal, tax, total;
    std::string unit;
    std::optional<std::string> category;
  };
  std::vector<Row> rows;
  rows.reserve(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    const auto& l = lines[i];
    const size_t n = i + 1;
    // Unlike parsedLineTotal, a number that doesn't parse is an error here, so no line is stored
    // with made-up zeros. All rows are prepared before the first insert.
    Decimal q = TRY_WRAP(readNumber(l.quantity), fmt::format("line {} quantity", n));
    Decimal p = TRY_WRAP(readNumber(l.unitPrice), fmt::format("line {} unit price", n));
    Decimal d = TRY_WRAP(readNumber(l.discountPercent), fmt::format("line {} discount", n));
    Decimal r = TRY_WRAP(readNumber(l.taxRatePercent), fmt::format("line {} tax rate", n));
    auto f = lineFigures(q, p, d, r);
    std::optional<std::string> taxLabel;
    // A label of nothing but spaces counts as no label.
    if (!text::Trim(l.taxLabel).empty()) taxLabel = l.taxLabel;
    rows.push_back(Row{text::Trim(l.description), q.String(), p.String(), d.String(),
                       std::move(taxLabel), r.String(), f.subtotal.String(), f.tax.String(),
                       f.total.String(), storedUnit(l.unitCode), storedCategory(l.vatCategory)});
  }
  // Several rows per statement: preparing dominates the cost of a small insert.
  constexpr size_t kRowsPerInsert = 100;
  // 250 lines go in as statements of 100, 100 and 50 rows. An empty set runs no statement and
  // succeeds.
  for (size_t start = 0; start < rows.size(); start += kRowsPerInsert) {
    const size_t end = std::min(rows.size(), start + kRowsPerInsert);
    std::string sql =
        "INSERT INTO invoice_lines (invoice_id, position, description, quantity, unit_price, "
        "discount_percent, tax_label, tax_rate_percent, line_subtotal, line_tax, line_total, "
        "unit_code, vat_category) "
        "VALUES ";
    // Each group has 13 placeholders, one for each column named above. A new column needs another
    // placeholder in both strings and a Bind in the matching place below.
    for (size_t i = start; i < end; ++i)
      sql += i == start ? "(?,?,?,?,?,?,?,?,?,?,?,?,?)" : ",(?,?,?,?,?,?,?,?,?,?,?,?,?)";
    auto stmt = tx->Prepare(sql);
    if (!stmt) return tl::unexpected(stmt.error());
    int k = 0;
    for (size_t i = start; i < end; ++i) {
      const auto& r = rows[i];
      stmt->Bind(++k, invoiceId);
      // The index into the whole set, not into this batch, so the second statement carries on at
      // position 100.
      stmt->Bind(++k, static_cast<int64_t>(i));
      stmt->Bind(++k, r.description);
      stmt->Bind(++k, r.quantity);
      stmt->Bind(++k, r.unitPrice);
      stmt->Bind(++k, r.discount);
      stmt->Bind(++k, r.taxLabel);
      stmt->Bind(++k, r.rate);
      stmt->Bind(++k, r.subtotal);
      stmt->Bind(++k, r.tax);
      stmt->Bind(++k, r.total);
      stmt->Bind(++k, r.unit);
      stmt->Bind(++k, r.category);
    }
    if (auto ran = stmt->Attempt(); !ran) return tl::unexpected(mapErr(ran.error()));
  }
  return Ok();
}

// Adds up the stored, already rounded line figures instead of recalculating them, so the invoice
// total equals the sum of its lines. Any stored amount that doesn't parse returns an error before
// the UPDATE.
Status recomputeTotals(db::Tx& tx, int64_t invoiceId) {
  Decimal subtotal, tax, total, paid;
  {
    auto stmt = TRY_WRAP(tx->Query("SELECT line_subtotal, line_tax, line_total FROM invoice_lines "
                                   "WHERE invoice_id = ?",
                                   invoiceId),
                         "scan lines");
    while (TRY_WRAP(stmt.Step(), "iterate line totals")) {
      auto column = [&](int col, const char* name) -> Result<Decimal> {
        auto value = decimal::Parse(stmt.Text(col));
        if (!value)
          return tl::unexpected(Wrap(fmt::format("invoice {} {}", invoiceId, name), value.error()));
        return value;
      };
      subtotal += TRY(column(0, "line_subtotal"));
      tax += TRY(column(1, "line_tax"));
      total += TRY(column(2, "line_total"));
    }
  }
  {
    auto stmt =
        TRY_WRAP(tx->Query("SELECT amount FROM invoice_payments WHERE invoice_id = ?", invoiceId),
                 "scan payments");
    while (TRY_WRAP(stmt.Step(), "iterate payments")) {
      paid += TRY_WRAP(decimal::Parse(stmt.Text(0)),
                       fmt::format("invoice {} payment amount", invoiceId));
    }
  }
  // Credit notes in any other status don't affect the balance. With a total of 100, 100 paid and
  // 30 credited, the balance is -30; refunding that 30 brings it back to 0.
  Decimal credited, refunded;
  {
    auto stmt = TRY_WRAP(tx->Query("SELECT total, amount_refunded FROM credit_notes "
                                   "WHERE invoice_id = ? AND status = 'issued'",
                                   invoiceId),
                         "scan credit notes");
    while (TRY_WRAP(stmt.Step(), "iterate credit notes")) {
      credited += TRY_WRAP(decimal::Parse(stmt.Text(0)),
                           fmt::format("invoice {} credit note total", invoiceId));
      refunded += TRY_WRAP(decimal::Parse(stmt.Text(1)),
                           fmt::format("invoice {} refunded amount", invoiceId));
    }
  }
  // Below zero, the customer is owed money; a refund pays it back.
  Decimal balance = total - paid - credited + refunded;
  // All seven amounts are written in one statement, so the balance is stored together with the
  // figures it was derived from.
  TRY_WRAP(tx->Exec("UPDATE invoices SET subtotal = ?, tax_total = ?, total = ?, amount_paid = ?, "
                    "amount_credited = ?, amount_refunded = ?, balance = ? WHERE id = ?",
                    subtotal.String(), tax.String(), total.String(), paid.String(),
                    credited.String(), refunded.String(), balance.String(), invoiceId),
           "write totals");
  return Ok();
}

}  // namespace ledgora::invoices
