/*
 * Validates, stores, lists and deletes invoices, and issues document numbers from counters kept in
 * settings. Create and Update write the invoice row first, then its lines, then recompute the
 * stored totals, and only then apply the automatic status rule, because each step reads what the
 * one before it stored. Both answer with the invoice as read back from the database, and log that
 * same reading. A step that fails returns before the commit. Reads share one SELECT whose column
 * order the row scanner relies on, and searched and unsearched lists take separate paths.
 */
#include "invoices/service.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/limits.h"
#include "base/text.h"
#include "casefold/casefold.h"
#include "invoices/einvoice_data.h"
#include "invoices/render.h"
#include "invoices/search.h"
#include "settings/keys.h"

namespace ledgora::invoices {
namespace {

using decimal::Decimal;

// The column order is a contract: scanInvoiceInto reads by position, and List tests columns 1
// (number) and 3 (customer name) against the search text. Add new columns at the end, since one
// placed in the middle shifts every index after it. Callers append their own WHERE and ORDER BY,
// using the aliases `i` and `c`.
constexpr std::string_view kSelectInvoice =
    "SELECT i.id, i.number, i.customer_id, c.name, c.email, c.billing_address, i.issue_date, "
    "i.due_date, i.currency_code, i.status, i.subtotal, i.tax_total, i.total, i.amount_paid, "
    "i.balance, i.notes, i.footer_override, i.created_at, i.updated_at, i.buyer_reference, "
    "i.order_reference, i.delivery_date, i.period_start, i.period_end, i.tax_currency_code, "
    "i.tax_exchange_rate, i.amount_credited, i.amount_refunded FROM invoices i JOIN customers c ON "
    "c.id = i.customer_id";

tl::unexpected<Error> invalid(std::string message) {
  return Fail(std::move(message), ErrorKind::Invalid);
}

tl::unexpected<Error> notFound() {
  return Fail("invoice not found", ErrorKind::NotFound);
}

// Blank optional text is stored as NULL; anything else exactly as given.
std::optional<std::string> nullableString(const std::string& s) {
  if (text::Trim(s).empty()) return std::nullopt;
  return s;
}

// Both the length check and the stored value go through this, so " eur " passes as three
// characters and is saved as "EUR". Update also compares the cleaned code with the stored one, so
// a difference in case or spacing doesn't count as a change of currency.
std::string cleanCurrency(std::string_view code) {
  return text::ToUpperAscii(text::Trim(code));
}

// Indexes follow kSelectInvoice. Only notes and footer (15 and 16) are read as optional, matching
// nullableString, which stores blank ones as NULL. Amounts stay as text here and are parsed as
// decimals where a rule needs to compare them.
Invoice scanInvoiceInto(const db::Stmt& s) {
  Invoice v;
  v.id = s.Int(0);
  v.number = s.Text(1);
  v.customerId = s.Int(2);
  v.customerName = s.Text(3);
  v.customerEmail = s.Text(4);
  v.customerBillingAddress = s.Text(5);
  v.issueDate = s.Text(6);
  v.dueDate = s.Text(7);
  v.currencyCode = s.Text(8);
  v.status = s.Text(9);
  v.subtotal = s.Text(10);
  v.taxTotal = s.Text(11);
  v.total = s.Text(12);
  v.amountPaid = s.Text(13);
  v.balance = s.Text(14);
  v.notes = s.OptText(15);
  v.footerOverride = s.OptText(16);
  v.createdAt = s.Text(17);
  v.updatedAt = s.Text(18);
  v.buyerReference = s.Text(19);
  v.orderReference = s.Text(20);
  v.deliveryDate = s.Text(21);
  v.periodStart = s.Text(22);
  v.periodEnd = s.Text(23);
  v.taxCurrencyCode = s.Text(24);
  v.taxExchangeRate = s.Text(25);
  v.amountCredited = s.Text(26);
  v.amountRefunded = s.Text(27);
  return v;
}

// Parsing comes first because the order check below compares the two dates as plain text, which
// only means something once both are known to be well-formed dates. An invoice due on its own
// issue date passes.
Status validateDates(const CreateInput& in) {
  if (auto d = dates::ParseAccountingDate(in.issueDate); !d) {
    return invalid(Wrap("invalid issue date", d.error()).message);
  }
  if (auto d = dates::ParseAccountingDate(in.dueDate); !d) {
    return invalid(Wrap("invalid due date", d.error()).message);
  }
  if (in.dueDate < in.issueDate) return invalid("due date cannot be before the issue date");
  return Ok();
}

// The checks shared by create and update, run before anything is written. The first failure ends
// the run, so the user sees one message at a time, with customer and dates ahead of lines and text
// lengths.
Status validateInput(const CreateInput& in) {
  if (in.customerId <= 0) return invalid("customer is required");
  TRY(validateDates(in));
  if (cleanCurrency(in.currencyCode).size() != 3) {
    return invalid("currency code must be a 3-letter ISO code");
  }
  if (in.lines.empty()) return invalid("at least one line item is required");
  TRY(ValidateLineSet(in.lines));
  TRY(limits::CheckLength("notes", in.notes, limits::kLongText));
  TRY(limits::CheckLength("footer", in.footerOverride, limits::kLongText));
  return ValidateEInvoiceFields(in);
}

// The invoice as the activity trail keeps it: its record and its exemptions.
json::Json activityRecord(const Detail& d) {
  // Starts from the invoice record alone, so the lines and payments held in the Detail are not
  // part of what the trail keeps.
  json::Json j = d.invoice;
  j["vatExemptions"] = d.vatExemptions;
  return j;
}

// Runs as an UPDATE for new invoices too, so the row must already exist and `id` must be its key.
// The exemptions are expected to have been through CleanExemptions, as both callers do before
// their first write, and they replace whatever set the invoice had.
Status writeEInvoiceFieldsTx(db::Tx& tx, int64_t id, const CreateInput& in,
                             const std::vector<VatExemption>& exemptions) {
  const auto f = storedFields(in);
  TRY_WRAP(tx->Exec("UPDATE invoices SET buyer_reference = ?, order_reference = ?, "
                    "delivery_date = ?, period_start = ?, period_end = ?, tax_currency_code = ?, "
                    "tax_exchange_rate = ? WHERE id = ?",
                    f.buyerReference, f.orderReference, f.deliveryDate, f.periodStart, f.periodEnd,
                    f.taxCurrencyCode, f.taxExchangeRate, id),
           "write e-invoice fields");
  return replaceExemptionsTx(tx, kInvoiceExemptions, id, exemptions);
}

// CreateTx calls this before it takes a number, so a refused status or a bad line never moves the
// counter.
Status validateCreate(const CreateInput& in) {
  if (in.status != kDraft && in.status != kSent) {
    return invalid(
        "new invoices must be created as 'draft' or 'sent' — other statuses are reached through "
        "payments or the Void action");
  }
  return validateInput(in);
}

// Overdue is accepted here though not on create, so that an overdue invoice can be edited and
// saved with the status it has. autoFlipStatus then decides again from the new balance and due
// date.
Status validateUpdate(const CreateInput& in) {
  if (in.status == kPaid) {
    return invalid(
        "Paid is set automatically when payments cover the total — record a payment instead");
  }
  if (in.status == kVoid) return invalid("use the Void action to void an invoice");
  if (in.status != kDraft && in.status != kSent && in.status != kOverdue) {
    return invalid(fmt::format("invalid status {}", text::Quote(in.status)));
  }
  return validateInput(in);
}

// Hands renderDocument a way to read the invoice through Get, and gives back the Detail together
// with the PDF bytes, so a caller needing both doesn't read the invoice again.
Result<std::pair<Detail, std::string>> getAndRender(const Service& svc, int64_t id) {
  return renderDocument(svc.renderer, "invoice", "invoiceId", id,
                        [&](int64_t read) { return svc.Get(read); });
}

// Cuts the window out of the full list of matches and loads each invoice by id, keeping the order
// of `ids`. With 45 ids, offset 40 and limit 20, `end` is 45 and five invoices are loaded. An id
// that no longer has a row fails the whole page with "invoice not found".
Result<Page> pageOfIds(db::Conn& conn, const std::vector<int64_t>& ids, int64_t offset,
                       int64_t limit) {
  Page page{static_cast<int64_t>(ids.size()), {}};
  // Past the end the page is empty but still carries the total, so a caller can tell how many
  // there are and go back.
  if (offset >= page.total) return page;
  const auto end = static_cast<size_t>(std::min(page.total, offset + limit));
  for (auto i = static_cast<size_t>(offset); i < end; ++i) {
    page.invoices.push_back(TRY(loadInvoice(conn, ids[i])));
  }
  return page;
}

// Without a search both the count and the window come straight from the
// indexes that hold List's order under each filter.
Result<Page> unsearchedPage(db::Conn& conn, const ListFilter& filter, int64_t offset,
                            int64_t limit) {
  const std::string where = WhereOf(filter);
  const std::string listed = "FROM invoices i JOIN customers c ON c.id = i.customer_id" + where;
  Page page;
  {
    auto count = TRY_WRAP(conn.Prepare("SELECT COUNT(*) " + listed), "query invoices");
    BindFilter(count, filter);
    // COUNT(*) without grouping yields exactly one row, so only an error needs handling here, not
    // a missing row.
    TRY_WRAP(count.Step(), "query invoices");
    page.total = count.Int(0);
  }
  if (offset >= page.total) return page;
  // The inner query picks just the ids of the window, and the outer one reads the full columns for
  // those. The order is given twice because IN keeps none: the inner one decides which rows are in
  // the window, the outer one how they come out.
  auto stmt =
      TRY_WRAP(conn.Prepare(fmt::format("{} WHERE i.id IN (SELECT i.id {}{} LIMIT ? OFFSET ?){}",
                                        kSelectInvoice, listed, kListOrder, kListOrder)),
               "query invoices");
  // The filter's values come first in the statement, so limit and offset follow the last index
  // BindFilter used. If the filter binds two values, limit is parameter 3 and offset parameter 4.
  int index = BindFilter(stmt, filter);
  stmt.Bind(++index, limit);
  stmt.Bind(++index, offset);
  // The difference is positive because of the early return above. A total of 45 with offset 40 and
  // limit 20 reserves 5 places, not 20.
  page.invoices.reserve(static_cast<size_t>(std::min(limit, page.total - offset)));
  while (TRY_WRAP(stmt.Step(), "iterate invoices")) page.invoices.push_back(scanInvoiceInto(stmt));
  return page;
}

// Credit notes name the invoice they correct, so it must stay.
Status checkNoCreditNotesTx(db::Tx& tx, int64_t id) {
  auto stmt = TRY_WRAP(tx->Query("SELECT COUNT(*) FROM credit_notes WHERE invoice_id = ?", id),
                       "count credit notes");
  TRY_WRAP(stmt.Step(), "count credit notes");
  if (stmt.Int(0) == 0) return Ok();
  return invalid(
      "this invoice has credit notes, which name it as the invoice they correct — it can't be "
      "deleted");
}

// Issued credit notes are final, so an edit may not leave the invoice
// charging less than they credit.
Status checkCreditsCoveredTx(db::Tx& tx, int64_t id) {
  // Reads the stored row, so it must run after recomputeTotals has saved the new total; before
  // that it would judge the old lines.
  auto stmt = TRY_WRAP(
      tx->Query("SELECT currency_code, total, amount_credited FROM invoices WHERE id = ?", id),
      "read totals");
  if (!TRY_WRAP(stmt.Step(), "read totals")) return notFound();
  const Decimal total = TRY_WRAP(decimal::Parse(stmt.Text(1)), "invoice total");
  const Decimal credited = TRY_WRAP(decimal::Parse(stmt.Text(2)), "invoice credited amount");
  // Equal amounts pass, as does an invoice with nothing credited. With 100.00 credited, new lines
  // worth 100.00 are accepted and lines worth 80.00 are refused.
  if (credited.Sign() <= 0 || credited <= total) return Ok();
  return invalid(fmt::format(
      "the credit notes issued on this invoice credit {0} {1}, more than the {0} {2} these lines "
      "charge — an invoice can't charge less than was credited on it",
      stmt.Text(0), credited.StringFixed(2), total.StringFixed(2)));
}

}  // namespace

// An exact, case-sensitive match. ChangeStatus relies on it to turn away unknown text before it
// opens a transaction.
bool validStatus(std::string_view s) {
  return s == kDraft || s == kSent || s == kOverdue || s == kPaid || s == kVoid;
}

// Used for statements run through Attempt, whose failure says which constraint broke. Foreign key,
// check and duplicate number failures become sentences for the user; a unique failure on another
// column, or a failure with no constraint, passes through as it was.
Error mapErr(const db::Failure& failure) {
  using Kind = db::Constraint::Kind;
  const auto& broken = failure.constraint;
  if (!broken) return failure.error;
  if (broken->kind == Kind::ForeignKey) {
    return Error{"the customer for this invoice no longer exists", ErrorKind::Invalid};
  }
  if (broken->kind == Kind::Check) {
    return Error{
        "couldn't save this invoice — check every line has a description and the currency is a "
        "3-letter code",
        ErrorKind::Invalid};
  }
  if (broken->kind == Kind::Unique && broken->Covers("invoices.number")) {
    return Error{"an invoice with that number already exists — adjust the next number in Settings",
                 ErrorKind::Conflict};
  }
  return failure.error;
}

namespace {

// The series' prefix, counter and width as stored; a key without a row
// takes its default.
struct SeriesState {
  std::string prefix;
  std::string nextText;
  int64_t next = 0;
  int width = 4;
};

// Reads the state without changing it; nextNumberTx and releaseNumberTx store the new counter
// themselves. A bad counter is an error, since guessing one could repeat a number, while a bad
// width only affects appearance and falls back to 4.
Result<SeriesState> readSeriesTx(db::Tx& tx, const NumberSeries& series) {
  // One read for the three keys.
  const char* keys[] = {series.prefixKey, series.nextKey, series.paddingKey};
  std::string values[3];
  // Tracks which keys had a row, because a stored empty value is not the same as a missing one: an
  // empty prefix stays empty, and only a missing row takes the default.
  bool stored[3] = {false, false, false};
  {
    auto fail = [&](const Error& e) {
      return tl::unexpected(Wrap(fmt::format("read setting {}", text::Quote(keys[0])), e));
    };
    auto stmt = tx->Query("SELECT key, value FROM settings WHERE key IN (?, ?, ?)", keys[0],
                          keys[1], keys[2]);
    if (!stmt) return fail(stmt.error());
    // Rows may come back in any order and some may be missing, so each is matched to its slot by
    // key.
    while (true) {
      auto row = stmt->Step();
      if (!row) return fail(row.error());
      if (!*row) break;
      auto key = stmt->Text(0);
      for (int i = 0; i < 3; ++i) {
        if (key == keys[i]) {
          values[i] = stmt->Text(1);
          stored[i] = true;
        }
      }
    }
  }
  for (int i = 0; i < 3; ++i) {
    // The result of FindKey is used without a check, so each key of a NumberSeries must be one the
    // settings know.
    if (!stored[i]) values[i] = settings::FindKey(keys[i])->fallback;
  }
  SeriesState state{values[0], values[1]};
  auto next = text::ParseInt(text::Trim(values[1]));
  // The largest counter has no successor to store, so it counts as broken too.
  if (!next || *next <= 0 || *next == INT64_MAX) {
    return invalid(fmt::format(
        "{} numbering is misconfigured (next number {}) — fix it in Settings → Invoices",
        series.document, text::Quote(values[1])));
  }
  state.next = *next;
  auto padding = text::ParseInt(text::Trim(values[2]));
  // Widths from 1 to 10 are used as given. Text that isn't a number, or a value such as 0 or 11,
  // leaves the default of 4.
  if (padding && *padding >= 1 && *padding <= 10) state.width = static_cast<int>(*padding);
  return state;
}

// The width is a minimum, filled with zeros. With prefix "INV-" and width 4, 42 gives "INV-0042"
// and 12345 gives "INV-12345", so a long number is never cut short.
std::string formatNumber(const SeriesState& state, int64_t n) {
  return state.prefix + fmt::format("{:0{}d}", n, state.width);
}

// Inserts the row when the counter was still on its default, and otherwise overwrites it. Only the
// next-number key is touched; prefix and width stay as they are.
Status storeCounterTx(db::Tx& tx, const clock::Clock& clock, const NumberSeries& series,
                      int64_t next) {
  TRY_WRAP(tx->Exec("INSERT INTO settings (key, value, updated_at) VALUES (?, ?, ?) "
                    "ON CONFLICT (key) DO UPDATE SET value = excluded.value, "
                    "updated_at = excluded.updated_at",
                    series.nextKey, std::to_string(next), clock.Timestamp()),
           fmt::format("update {} counter", series.document));
  return Ok();
}

}  // namespace

// The stored counter is the number to hand out now. If it is 42, the row becomes 43 and the text
// for 42 is returned. Adding one can't overflow, as readSeriesTx refuses the largest value.
Result<std::string> nextNumberTx(db::Tx& tx, const clock::Clock& clock,
                                 const NumberSeries& series) {
  const auto state = TRY(readSeriesTx(tx, series));
  TRY(storeCounterTx(tx, clock, series, state.next + 1));
  return formatNumber(state, state.next);
}

Result<std::string> nextInvoiceNumberTx(db::Tx& tx, const clock::Clock& clock) {
  return nextNumberTx(tx, clock, kInvoiceNumbers);
}

Result<bool> releaseNumberTx(db::Tx& tx, const clock::Clock& clock, const NumberSeries& series,
                             const std::string& number) {
  const auto state = TRY(readSeriesTx(tx, series));
  // Compares the full text, so a number issued under another prefix or width doesn't match and the
  // counter stays. With the counter at 43, only the text for 42 steps it back to 42. A counter at
  // 1 has no earlier number to return to.
  if (state.next <= 1 || formatNumber(state, state.next - 1) != number) return false;
  TRY(storeCounterTx(tx, clock, series, state.next - 1));
  return true;
}

Result<Invoice> loadInvoice(db::Conn& conn, int64_t id) {
  auto stmt =
      TRY_WRAP(conn.Query(std::string(kSelectInvoice) + " WHERE i.id = ?", id), "query invoice");
  if (!TRY_WRAP(stmt.Step(), "read invoice")) return notFound();
  return scanInvoiceInto(stmt);
}

// Runs several queries on one connection, so the caller's transaction or read should cover them
// all. The invoice comes first, and a missing one ends the load there. Lines are in position
// order, and payments newest first, with the id settling ties in both.
Result<Detail> loadDetail(db::Conn& conn, int64_t id) {
  Detail d;
  d.invoice = TRY(loadInvoice(conn, id));
  {
    auto stmt = TRY_WRAP(
        conn.Query("SELECT id, invoice_id, position, description, quantity, unit_price, "
                   "discount_percent, tax_label, tax_rate_percent, line_subtotal, line_tax, "
                   "line_total, unit_code, vat_category FROM invoice_lines WHERE invoice_id = ? "
                   "ORDER BY position ASC, id ASC",
                   id),
        "query lines");
    while (TRY_WRAP(stmt.Step(), "iterate lines")) {
      // Filled by position, so the SELECT list must stay in the order of Line's fields.
      d.lines.push_back(Line{stmt.Int(0), stmt.Int(1), static_cast<int>(stmt.Int(2)), stmt.Text(3),
                             stmt.Text(4), stmt.Text(5), stmt.Text(6), stmt.Text(7), stmt.Text(8),
                             stmt.Text(9), stmt.Text(10), stmt.Text(11), stmt.Text(12),
                             stmt.Text(13)});
    }
  }
  {
    auto stmt = TRY_WRAP(
        conn.Query("SELECT id, invoice_id, payment_date, amount, method, reference, notes, "
                   "created_at FROM invoice_payments WHERE invoice_id = ? "
                   "ORDER BY payment_date DESC, id DESC",
                   id),
        "query payments");
    while (TRY_WRAP(stmt.Step(), "iterate payments")) {
      d.payments.push_back(Payment{stmt.Int(0), stmt.Int(1), stmt.Text(2), stmt.Text(3),
                                   stmt.OptText(4), stmt.OptText(5), stmt.OptText(6),
                                   stmt.Text(7)});
    }
  }
  d.vatExemptions = TRY(loadExemptions(conn, kInvoiceExemptions, id));
  return d;
}

// On an error the caller must give up its transaction, since the counter may already have moved
// and the row may already exist. Validation and CleanExemptions come before the number is taken,
// so plain input mistakes leave nothing written.
Result<Detail> CreateTx(db::Tx& tx, const activity::Service* activity, const clock::Clock& clock,
                        const CreateInput& in) {
  TRY(validateCreate(in));
  const auto exemptions = TRY(CleanExemptions(in.vatExemptions));
  auto number = TRY(nextInvoiceNumberTx(tx, clock));
  auto now = clock.Timestamp();
  // Totals start at '0' because the lines aren't stored yet; recomputeTotals fills them in further
  // down. Both timestamps use the same `now`, so a new invoice shows equal created and updated
  // times.
  auto inserted = tx->Attempt(
      "INSERT INTO invoices (number, customer_id, issue_date, due_date, currency_code, status, "
      "subtotal, tax_total, total, amount_paid, balance, notes, footer_override, created_at, "
      "updated_at) VALUES (?, ?, ?, ?, ?, ?, '0', '0', '0', '0', '0', ?, ?, ?, ?)",
      number, in.customerId, in.issueDate, in.dueDate, cleanCurrency(in.currencyCode), in.status,
      nullableString(in.notes), nullableString(in.footerOverride), now, now);
  if (!inserted) return tl::unexpected(mapErr(inserted.error()));
  // Read straight after the insert, before the lines and the activity row add inserts of their
  // own.
  const int64_t id = tx->LastInsertId();

  TRY(writeEInvoiceFieldsTx(tx, id, in, exemptions));
  TRY(insertLines(tx, id, in.lines));
  TRY(recomputeTotals(tx, id));
  // A new invoice is draft or sent, which the rule never judges by date.
  TRY(autoFlipStatus(tx, id, clock));
  auto detail = TRY(loadDetail(tx.conn(), id));
  const auto& inv = detail.invoice;
  TRY(activity::logTx(tx, activity,
                      {.entityType = "invoice",
                       .entityId = id,
                       .action = "create",
                       .summary = fmt::format("Invoice {} created for {}, {} {}", inv.number,
                                              inv.customerName, inv.currencyCode, inv.total),
                       .after = activityRecord(detail)}));
  return detail;
}

Result<Detail> Service::Create(const CreateInput& in) const {
  auto tx = TRY_WRAP(db->Begin(), "begin tx");
  auto detail = TRY(CreateTx(tx, activity, *clock, in));
  TRY_WRAP(tx.Commit(), "commit");
  return detail;
}

// Input is checked before the transaction opens; rules that depend on the stored invoice are
// checked inside it, so they judge the same state the update changes. The new status is written as
// given and then corrected by autoFlipStatus: a paid invoice sent in as 'sent' turns paid again if
// its balance is still zero.
Result<Detail> Service::Update(int64_t id, const CreateInput& in) const {
  TRY(validateUpdate(in));
  const auto exemptions = TRY(CleanExemptions(in.vatExemptions));
  auto tx = TRY_WRAP(db->Begin(), "begin tx");
  auto before = TRY(loadDetail(tx.conn(), id));
  const auto& old = before.invoice;
  const bool hasPayments = !before.payments.empty();
  if (old.status == kVoid) return invalid("cannot edit a voided invoice — unvoid it first");
  TRY(checkNotLockedTx(tx.conn(), old));
  // Only a move into draft is stopped. RecordPayment refuses drafts, and this keeps an invoice
  // with payments from becoming one afterwards.
  if (in.status == kDraft && old.status != kDraft && hasPayments) {
    return invalid(
        "this invoice has payments recorded — remove them before moving it back to draft");
  }
  if (in.customerId != old.customerId && hasPayments) {
    return invalid(
        "this invoice has payments recorded — remove them before moving it to another customer");
  }
  const auto currency = cleanCurrency(in.currencyCode);
  // Payments are stored as bare amounts without a currency, so changing the invoice's currency
  // would change what they mean.
  if (currency != old.currencyCode && hasPayments) {
    return invalid("this invoice has payments recorded — remove them before changing its currency");
  }

  auto updated = tx->Attempt(
      "UPDATE invoices SET customer_id = ?, issue_date = ?, due_date = ?, currency_code = ?, "
      "status = ?, notes = ?, footer_override = ?, updated_at = ? WHERE id = ?",
      in.customerId, in.issueDate, in.dueDate, currency, in.status, nullableString(in.notes),
      nullableString(in.footerOverride), clock->Timestamp(), id);
  if (!updated) return tl::unexpected(mapErr(updated.error()));
  TRY(writeEInvoiceFieldsTx(tx, id, in, exemptions));
  // Lines are replaced as a whole rather than matched up, so their ids don't survive an edit.
  TRY_WRAP(tx->Exec("DELETE FROM invoice_lines WHERE invoice_id = ?", id), "clear lines");
  TRY(insertLines(tx, id, in.lines));
  TRY(recomputeTotals(tx, id));
  // Sits between the recompute and the commit: the new total has to be stored to be compared, and
  // a refusal here leaves the edit uncommitted.
  TRY(checkCreditsCoveredTx(tx, id));
  TRY(autoFlipStatus(tx, id, *clock));

  auto after = TRY(loadDetail(tx.conn(), id));
  TRY(activity::logTx(
      tx, activity,
      {"invoice", id, "update", fmt::format("Invoice {} updated", after.invoice.number),
       activityRecord(before), activityRecord(after)}));
  TRY_WRAP(tx.Commit(), "commit");
  return after;
}

Status Service::Delete(int64_t id) const {
  auto tx = TRY_WRAP(db->Begin(), "begin tx");
  // Loaded before the delete because the activity row needs the number and the full record, which
  // can't be read afterwards.
  auto before = TRY(loadDetail(tx.conn(), id));
  const auto& inv = before.invoice;
  TRY(checkNotLockedTx(tx.conn(), inv));
  TRY(checkNoCreditNotesTx(tx, id));
  auto deleted = tx->Attempt("DELETE FROM invoices WHERE id = ?", id);
  if (!deleted) return tl::unexpected(mapErr(deleted.error()));
  if (tx->Changes() == 0) return notFound();
  TRY(activity::logTx(tx, activity,
                      {.entityType = "invoice",
                       .entityId = id,
                       .action = "delete",
                       .summary = fmt::format("Invoice {} deleted", inv.number),
                       .before = activityRecord(before)}));
  TRY_WRAP(tx.Commit(), "commit");
  return Ok();
}

Result<Detail> Service::Get(int64_t id) const {
  return db->Read([&](db::Conn& conn) { return loadDetail(conn, id); });
}

// The filter is applied in SQL, but the search is tested here row by row on folded text. A search
// of only spaces folds to empty and lists everything the filter allows.
Result<std::vector<Invoice>> Service::List(const ListFilter& filter) const {
  TRY(limits::CheckLength("search text", text::Trim(filter.search), limits::kShortText));
  const std::string where = WhereOf(filter);
  const auto search = casefold::Fold(text::Trim(filter.search));

  return db->Read([&](db::Conn& conn) -> Result<std::vector<Invoice>> {
    std::vector<Invoice> out;
    if (search.empty()) {
      // Sizing the list up front spares moving every record as it grows,
      // which costs more than the count on a long list.
      auto count =
          TRY_WRAP(conn.Prepare("SELECT COUNT(*) FROM invoices i" + where), "query invoices");
      // The same conditions appear in both statements, so each needs its own binding. This count
      // has no customers join, so WhereOf may only name columns of `i`.
      BindFilter(count, filter);
      if (TRY_WRAP(count.Step(), "query invoices")) out.reserve(static_cast<size_t>(count.Int(0)));
    }
    auto stmt =
        TRY_WRAP(conn.Prepare(std::string(kSelectInvoice) + where + std::string(kListOrder)),
                 "query invoices");
    BindFilter(stmt, filter);
    std::string folded;
    auto matches = [&](int col) { return casefold::Contains(folded, stmt.Text(col), search); };
    while (TRY_WRAP(stmt.Step(), "iterate invoices")) {
      if (!search.empty() && !matches(1) && !matches(3)) continue;
      out.push_back(scanInvoiceInto(stmt));
    }
    return out;
  });
}

// Without search text the database does the counting and windowing. With it, the matching ids come
// from SearchedIds and only the requested slice is loaded.
Result<Page> Service::ListPage(const ListFilter& filter, int64_t offset, int64_t limit) const {
  TRY(limits::CheckPage(offset, limit));
  TRY(limits::CheckLength("search text", text::Trim(filter.search), limits::kShortText));
  const auto search = casefold::Fold(text::Trim(filter.search));
  return db->Read([&](db::Conn& conn) -> Result<Page> {
    if (search.empty()) return unsearchedPage(conn, filter, offset, limit);
    auto ids = TRY(SearchedIds(conn, filter, search));
    return pageOfIds(conn, *ids, offset, limit);
  });
}

Result<std::string> Service::RenderPDF(int64_t id) const {
  auto rendered = TRY(getAndRender(*this, id));
  return std::move(rendered.second);
}

Result<std::pair<Detail, std::string>> GetAndRenderPDF(const Service& svc, int64_t id) {
  return getAndRender(svc, id);
}

}  // namespace ledgora::invoices
