// Refunds: money paid back to the customer when an issued credit left its
// invoice overpaid. Each one lowers what the customer is owed on that
// invoice, so the invoice's figures are recomputed with it.
#include <fmt/format.h>

#include "base/limits.h"
#include "base/text.h"
#include "creditnotes/service.h"
#include "dates/dates.h"
#include "decimal/decimal.h"
#include "invoices/lines.h"
#include "invoices/service.h"

namespace ledgora::creditnotes {
namespace {

using decimal::Decimal;

// Returns the bare error, which converts to a Status or to any Result, so every check here can
// return it directly. The Invalid kind tells bad input from a missing record.
tl::unexpected<Error> invalid(std::string message) {
  return Fail(std::move(message), ErrorKind::Invalid);
}

// The credit note a refund belongs to, with what bounds the refund.
struct Credited {
  // The amounts stay decimal text as stored and are parsed only in the check that needs them, so
  // deleting a refund doesn't depend on them.
  std::string number, status, currency, total, refunded;
  int64_t invoiceId = 0;
  // The balance goes below zero when the invoice is overpaid: -30.00 means the customer is owed
  // 30.00.
  std::string invoiceNumber, invoiceBalance;
};

// Runs on the caller's transaction connection, so the limits it reads belong to the same
// transaction as the write that follows.
Result<Credited> loadCredited(db::Conn& conn, int64_t creditNoteId) {
  auto stmt =
      TRY_WRAP(conn.Query("SELECT n.number, n.status, n.currency_code, n.total, n.amount_refunded, "
                          "n.invoice_id, i.number, i.balance FROM credit_notes n "
                          "JOIN invoices i ON i.id = n.invoice_id WHERE n.id = ?",
                          creditNoteId),
               "read credit note");
  // The inner join gives no row when the invoice is missing too, so that case also ends as not
  // found.
  if (!TRY_WRAP(stmt.Step(), "read credit note")) {
    return Fail("credit note not found", ErrorKind::NotFound);
  }
  // Filled by position: the columns of the SELECT, these indexes and the field order in Credited
  // must change together.
  return Credited{stmt.Text(0), stmt.Text(1), stmt.Text(2), stmt.Text(3),
                  stmt.Text(4), stmt.Int(5),  stmt.Text(6), stmt.Text(7)};
}

Result<Decimal> readAmount(std::string_view input) {
  auto parsed = decimal::Parse(text::Trim(input));
  // Wrap only builds the message; invalid() then gives it the Invalid kind whatever kind the
  // parser reported.
  if (!parsed) return invalid(Wrap("invalid amount", parsed.error()).message);
  const Decimal amount = *parsed;
  if (amount.Sign() <= 0) return invalid("amount must be greater than zero");
  // Refuses rather than rounds: 10.50 equals its rounded value and passes, while 10.505 differs
  // from it and is rejected.
  if (amount.Round(2) != amount) return invalid("refund amounts can have at most 2 decimal places");
  if (amount > invoices::MoneyLimit()) {
    return invalid(fmt::format("refund amount can't be more than {}", invoices::kMoneyLimitText));
  }
  return amount;
}

// Covers what can be checked without the database, so bad input is refused before a transaction is
// opened. The amount is left to readAmount, which also returns it parsed.
Status validate(const RefundInput& in) {
  if (in.refundDate.empty()) return invalid("refund date is required");
  if (auto d = dates::ParseAccountingDate(in.refundDate); !d) {
    return invalid(Wrap("invalid refund date", d.error()).message);
  }
  TRY(limits::CheckLength("method", in.method, limits::kShortText));
  TRY(limits::CheckLength("reference", in.reference, limits::kShortText));
  return limits::CheckLength("notes", in.notes, limits::kLongText);
}

// A refund pays back what the customer is owed on the invoice, and no more
// than this credit note gave them.
Status checkWithinWhatIsOwed(const Credited& c, const Decimal& amount) {
  if (c.status != kIssued)
    return invalid("only an issued credit note can be refunded — issue it first");
  // Flips the sign to get what is owed: a balance of -30.00 gives 30.00, while an unpaid balance
  // of 20.00 gives -20.00 and is refused below.
  const Decimal owed = -TRY_WRAP(decimal::Parse(c.invoiceBalance), "invoice balance");
  if (owed.Sign() <= 0) {
    return invalid(
        fmt::format("nothing is owed to the customer on invoice {}, so there is nothing to refund",
                    c.invoiceNumber));
  }
  if (amount > owed) {
    return invalid(fmt::format(
        "the refund can't be more than the {} {} still owed to the customer on invoice {}",
        c.currency, owed.String(), c.invoiceNumber));
  }
  // The balance belongs to the invoice, not to this credit note, so a second limit is needed. With
  // 30.00 owed, a total of 100.00 and 80.00 already refunded, a refund of 25.00 passes the first
  // limit but fails here, as only 20.00 is left.
  const Decimal unrefunded = TRY_WRAP(decimal::Parse(c.total), "credit note total") -
                             TRY_WRAP(decimal::Parse(c.refunded), "credit note refunded amount");
  if (amount > unrefunded) {
    return invalid(
        fmt::format("the refund can't be more than the {} {} of credit note {} not yet refunded",
                    c.currency, unrefunded.String(), c.number));
  }
  return Ok();
}

// The credit note's refunded amount as the sum of its refunds, then the
// invoice's figures and status from it.
Status settleTx(db::Tx& tx, const clock::Clock& clock, int64_t creditNoteId, int64_t invoiceId) {
  // Summed afresh from the rows instead of adjusted by one amount, so the same function serves
  // recording and deleting. Call it after the row is inserted or deleted, or the sum will be out
  // of date. Adding as Decimal keeps the text amounts exact.
  Decimal refunded;
  {
    auto stmt = TRY_WRAP(
        tx->Query("SELECT amount FROM credit_note_refunds WHERE credit_note_id = ?", creditNoteId),
        "scan refunds");
    while (TRY_WRAP(stmt.Step(), "iterate refunds")) {
      refunded += TRY_WRAP(decimal::Parse(stmt.Text(0)),
                           fmt::format("credit note {} refund amount", creditNoteId));
    }
  }
  // Written before the invoice is recomputed, so that step can see the new amount within the
  // transaction; the status comes last, after the new figures.
  TRY_WRAP(tx->Exec("UPDATE credit_notes SET amount_refunded = ?, updated_at = ? WHERE id = ?",
                    refunded.String(), clock.Timestamp(), creditNoteId),
           "write refunded amount");
  TRY(invoices::recomputeTotals(tx, invoiceId));
  return invoices::autoFlipStatus(tx, invoiceId, clock);
}

json::Json refundSnapshot(const std::string& date, const std::string& amount,
                          const std::string& method, const std::string& reference,
                          const std::string& notes) {
  // Recording and deleting both log through this one shape, so their entries carry the same keys.
  return json::Json{{"refundDate", date},
                    {"amount", amount},
                    {"method", method},
                    {"reference", reference},
                    {"notes", notes}};
}

std::optional<std::string> optionalText(const std::string& s) {
  // Trimming only decides whether there is any text: spaces alone become none, but "  cash" is
  // returned with its spaces.
  if (text::Trim(s).empty()) return std::nullopt;
  return s;
}

}  // namespace

Result<Detail> Service::RecordRefund(int64_t creditNoteId, const RefundInput& in) const {
  TRY(validate(in));
  const Decimal amount = TRY(readAmount(in.amount));

  auto tx = TRY_WRAP(db->Begin(), "begin tx");
  // Read after the transaction begins, so the limits are checked in the same transaction that
  // inserts the refund.
  const auto credited = TRY(loadCredited(tx.conn(), creditNoteId));
  TRY(checkWithinWhatIsOwed(credited, amount));

  TRY_WRAP(tx->Exec("INSERT INTO credit_note_refunds (credit_note_id, refund_date, amount, "
                    "method, reference, notes, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
                    creditNoteId, in.refundDate, amount.String(), optionalText(in.method),
                    optionalText(in.reference), optionalText(in.notes), clock->Timestamp()),
           "record refund");
  // Must follow the insert, so that the new row is part of the sum.
  TRY(settleTx(tx, *clock, creditNoteId, credited.invoiceId));

  // Loaded before the commit on the same connection, so it includes the refund and the new
  // figures, and a failed read means nothing is committed.
  auto detail = TRY(loadDetail(tx.conn(), creditNoteId));
  // Logged in the same transaction, so the refund and its entry are committed together. There is
  // no earlier state to record, only the new one.
  TRY(activity::logTx(
      tx, activity,
      {"credit_note", creditNoteId, "refund",
       fmt::format("Refund of {} {} recorded for credit note {}", credited.currency,
                   amount.String(), credited.number),
       std::nullopt,
       refundSnapshot(in.refundDate, amount.String(), in.method, in.reference, in.notes)}));
  TRY_WRAP(tx.Commit(), "commit");
  return detail;
}

Result<Detail> Service::DeleteRefund(int64_t refundId) const {
  auto tx = TRY_WRAP(db->Begin(), "begin tx");
  int64_t creditNoteId = 0;
  std::string date, amount, method, reference, notes;
  {
    // Copies the row out before it is deleted, since the activity entry needs its values
    // afterwards; the braces end the statement before the writes.
    auto stmt = TRY_WRAP(tx->Query("SELECT credit_note_id, refund_date, amount, method, "
                                   "reference, notes FROM credit_note_refunds WHERE id = ?",
                                   refundId),
                         "read refund");
    if (!TRY_WRAP(stmt.Step(), "read refund")) return Fail("refund not found", ErrorKind::NotFound);
    creditNoteId = stmt.Int(0);
    date = stmt.Text(1);
    amount = stmt.Text(2);
    method = stmt.Text(3);  // empty when none
    reference = stmt.Text(4);
    notes = stmt.Text(5);
  }
  // Supplies the invoice to settle and the currency and number for the log. No limit is checked,
  // as a deletion pays nothing out.
  const auto credited = TRY(loadCredited(tx.conn(), creditNoteId));
  TRY_WRAP(tx->Exec("DELETE FROM credit_note_refunds WHERE id = ?", refundId), "delete refund");
  // After the delete, the sum covers only the remaining rows: with refunds of 30.00 and 20.00,
  // removing the second leaves 30.00.
  TRY(settleTx(tx, *clock, creditNoteId, credited.invoiceId));

  auto detail = TRY(loadDetail(tx.conn(), creditNoteId));
  // Mirrors RecordRefund: the snapshot goes in as the state before, and there is none after.
  TRY(activity::logTx(tx, activity,
                      {"credit_note", creditNoteId, "refund",
                       fmt::format("Refund of {} {} removed from credit note {}", credited.currency,
                                   amount, credited.number),
                       refundSnapshot(date, amount, method, reference, notes), std::nullopt}));
  TRY_WRAP(tx.Commit(), "commit");
  return detail;
}

}  // namespace ledgora::creditnotes
