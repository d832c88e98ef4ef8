// Statuses, payments, the overdue sweep and e-mail bookkeeping.
#include <fmt/format.h>

#include "base/limits.h"
#include "base/text.h"
#include "invoices/service.h"

namespace ledgora::invoices {
namespace {

using decimal::Decimal;

tl::unexpected<Error> invalid(std::string message) {
  return Fail(std::move(message), ErrorKind::Invalid);
}

// Compares dates as text, which works while both are written in the same sortable form. An invoice
// due today is still sent; it counts as overdue from the next day.
std::string unpaidStatus(const std::string& dueDate, const std::string& today) {
  return dueDate < today ? kOverdue : kSent;
}

// Holds only the status, so the trail entry for a status change shows just what changed rather
// than the whole invoice.
json::Json statusSnapshot(const std::string& status) {
  return json::Json{{"status", status}};
}

// Every row this file writes is an update of one invoice.
activity::Change invoiceUpdate(int64_t id, std::string summary, activity::Snapshot before,
                               activity::Snapshot after) {
  return {"invoice", id, "update", std::move(summary), std::move(before), std::move(after)};
}

// What the sweep decided for one invoice.
struct flip {
  int64_t id;
  std::string number;
  std::string dueDate;
  std::string next;
};

}  // namespace

// Counts rows, not money, so a single payment of any size is enough to block a move to void or
// draft in ChangeStatus.
Result<int64_t> countPayments(db::Tx& tx, int64_t id) {
  auto stmt = TRY_WRAP(tx->Query("SELECT COUNT(*) FROM invoice_payments WHERE invoice_id = ?", id),
                       "count payments");
  TRY_WRAP(stmt.Step(), "count payments");
  return stmt.Int(0);
}

// Works from the stored balance, so callers that change lines or payments must run recomputeTotals
// first. It writes no activity row itself; the calling method logs the outcome.
Status autoFlipStatus(db::Tx& tx, int64_t id, const clock::Clock& clock) {
  std::string status, balanceText, dueDate;
  {
    auto stmt =
        TRY_WRAP(tx->Query("SELECT status, balance, due_date FROM invoices WHERE id = ?", id),
                 "read status");
    if (!TRY_WRAP(stmt.Step(), "read status")) {
      return Fail("read status: invoice not found", ErrorKind::NotFound);
    }
    status = stmt.Text(0);
    balanceText = stmt.Text(1);
    dueDate = stmt.Text(2);
  }
  if (status == kDraft || status == kVoid) return Ok();
  auto balance = TRY_WRAP(decimal::Parse(balanceText), fmt::format("invoice {} balance", id));

  std::string next = status;
  // A settled balance always wins. Otherwise only paid and overdue are judged by date: a paid
  // invoice with 20.00 owing again turns overdue if its due date has passed, or sent if not. One
  // that is 'sent' stays so even past its due date, until MarkOverdue picks it up.
  if (balance.Sign() <= 0) {
    next = kPaid;
  } else if (status == kPaid || status == kOverdue) {
    next = unpaidStatus(dueDate, clock.Today());
  }
  // Nothing is written when the status already fits, which also leaves updated_at alone.
  if (next == status) return Ok();
  TRY_WRAP(tx->Exec("UPDATE invoices SET status = ?, updated_at = ? WHERE id = ?", next,
                    clock.Timestamp(), id),
           "auto-flip");
  return Ok();
}

// The status asked for may not be the one that sticks. Asking for overdue on an unpaid invoice
// that isn't due yet saves it and then flips it to sent, so the answer and the log use the
// reloaded invoice.
Result<Invoice> Service::ChangeStatus(int64_t id, const std::string& status) const {
  if (!validStatus(status)) return invalid(fmt::format("invalid status {}", text::Quote(status)));
  auto tx = TRY_WRAP(db->Begin(), "begin tx");
  auto inv = TRY(loadInvoice(tx.conn(), id));
  // Asking for the status it already has changes nothing: no activity row and no new timestamp.
  if (inv.status == status) {
    TRY_WRAP(tx.Commit(), "commit");
    return inv;
  }
  if (status == kPaid) {
    auto balance = TRY_WRAP(decimal::Parse(inv.balance), "invoice balance");
    // Paid is allowed by hand only when nothing is owed, which is also the condition under which
    // autoFlipStatus keeps it.
    if (balance.Sign() > 0) {
      return invalid(
          "this invoice still has an outstanding balance — record a payment instead of marking it "
          "paid");
    }
  } else if (status == kVoid || status == kDraft) {
    // Back to draft would open the invoice to editing again.
    TRY(checkNotLockedTx(tx.conn(), inv));
    if (TRY(countIssuedCredits(tx.conn(), id)) > 0) {
      return invalid(
          "this invoice has issued credit notes, which correct it as it was sent — it can no "
          "longer be voided or moved back to draft");
    }
    if (TRY(countPayments(tx, id)) > 0) {
      return invalid(status == kVoid
                         ? "this invoice has payments recorded — remove them before voiding"
                         : "this invoice has payments recorded — remove them before moving it "
                           "back to draft");
    }
  }
  TRY_WRAP(tx->Exec("UPDATE invoices SET status = ?, updated_at = ? WHERE id = ?", status,
                    clock->Timestamp(), id),
           "update status");
  if (status != kVoid) TRY(autoFlipStatus(tx, id, *clock));

  auto after = TRY(loadInvoice(tx.conn(), id));
  TRY(activity::logTx(
      tx, activity,
      invoiceUpdate(id, fmt::format("Invoice {}: {} → {}", after.number, inv.status, after.status),
                    statusSnapshot(inv.status), statusSnapshot(after.status))));
  TRY_WRAP(tx.Commit(), "commit");
  return after;
}

// The payment is checked in full before the transaction opens, and the invoice's status is checked
// inside it. Drafts are refused because autoFlipStatus skips them, so a payment could never mark
// one as paid.
Result<Detail> Service::RecordPayment(int64_t invoiceId, const PaymentInput& in) const {
  if (in.paymentDate.empty()) return invalid("payment date is required");
  if (auto d = dates::ParseAccountingDate(in.paymentDate); !d) {
    return invalid(Wrap("invalid payment date", d.error()).message);
  }
  auto parsed = decimal::Parse(text::Trim(in.amount));
  if (!parsed) return invalid(Wrap("invalid amount", parsed.error()).message);
  const Decimal amount = *parsed;
  if (amount.Sign() <= 0) return invalid("amount must be greater than zero");
  // An amount passes if rounding to cents leaves it unchanged: 12.34 does, 12.345 doesn't. It is
  // refused rather than rounded, so what is stored is what was entered.
  if (amount.Round(2) != amount)
    return invalid("payment amounts can have at most 2 decimal places");
  if (amount > MoneyLimit()) {
    return invalid(fmt::format("payment amount can't be more than {}", kMoneyLimitText));
  }
  TRY(limits::CheckLength("method", in.method, limits::kShortText));
  TRY(limits::CheckLength("reference", in.reference, limits::kShortText));
  TRY(limits::CheckLength("notes", in.notes, limits::kLongText));

  auto tx = TRY_WRAP(db->Begin(), "begin tx");
  auto inv = TRY(loadInvoice(tx.conn(), invoiceId));
  if (inv.status == kVoid) return invalid("cannot record a payment on a voided invoice");
  if (inv.status == kDraft) return invalid("mark the invoice as sent before recording payments");

  auto optional = [](const std::string& s) -> std::optional<std::string> {
    if (text::Trim(s).empty()) return std::nullopt;
    return s;
  };
  auto inserted = tx->Attempt(
      "INSERT INTO invoice_payments (invoice_id, payment_date, amount, method, reference, notes, "
      "created_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
      invoiceId, in.paymentDate, amount.String(), optional(in.method), optional(in.reference),
      optional(in.notes), clock->Timestamp());
  if (!inserted) return tl::unexpected(mapErr(inserted.error()));
  // The order matters: the recompute takes in the new payment, and the status rule then reads the
  // balance it stored. Swapped, a final payment would leave the invoice unpaid in the list.
  TRY(recomputeTotals(tx, invoiceId));
  TRY(autoFlipStatus(tx, invoiceId, *clock));

  auto detail = TRY(loadDetail(tx.conn(), invoiceId));
  TRY(activity::logTx(tx, activity,
                      invoiceUpdate(invoiceId,
                                    fmt::format("Payment {} {} recorded against invoice {}",
                                                detail.invoice.currencyCode, amount.String(),
                                                detail.invoice.number),
                                    std::nullopt, json::Json(in))));
  TRY_WRAP(tx.Commit(), "commit");
  return detail;
}

// Takes only the payment's id and finds the invoice from it. Once the payment is gone, a paid
// invoice that owes money again goes back to sent or overdue, depending on its due date.
Result<Detail> Service::DeletePayment(int64_t paymentId) const {
  auto tx = TRY_WRAP(db->Begin(), "begin tx");
  int64_t invoiceId = 0;
  std::string amount, method;
  {
    auto stmt =
        TRY_WRAP(tx->Query("SELECT invoice_id, amount, method FROM invoice_payments WHERE id = ?",
                           paymentId),
                 "read payment");
    if (!TRY_WRAP(stmt.Step(), "read payment"))
      return Fail("payment not found", ErrorKind::NotFound);
    // Copied out before the delete, since the recompute needs the invoice id and the activity row
    // needs the amount and method.
    invoiceId = stmt.Int(0);
    amount = stmt.Text(1);
    method = stmt.Text(2);  // empty when none
  }
  auto deleted = tx->Attempt("DELETE FROM invoice_payments WHERE id = ?", paymentId);
  if (!deleted) return tl::unexpected(mapErr(deleted.error()));
  TRY(recomputeTotals(tx, invoiceId));
  TRY(autoFlipStatus(tx, invoiceId, *clock));

  auto detail = TRY(loadDetail(tx.conn(), invoiceId));
  TRY(activity::logTx(
      tx, activity,
      invoiceUpdate(
          invoiceId,
          fmt::format("Payment of {} removed from invoice {}", amount, detail.invoice.number),
          json::Json{{"amount", amount}, {"method", method}}, std::nullopt)));
  TRY_WRAP(tx.Commit(), "commit");
  return detail;
}

// Looks only at invoices marked sent whose due date is before today. The count returned includes
// those turned paid because nothing was owed, not just the overdue ones. Running it again the same
// day finds only invoices that have become sent and past due since.
Result<int64_t> Service::MarkOverdue() const {
  const auto day = clock->Today();
  auto tx = TRY_WRAP(db->Begin(), "begin tx");
  // Decisions are gathered first and written after the query has finished, because the updates
  // change the very status the query selects on.
  std::vector<flip> flips;
  {
    auto stmt = TRY_WRAP(tx->Query("SELECT id, number, due_date, balance FROM invoices "
                                   "WHERE status = 'sent' AND due_date < ? ORDER BY id",
                                   day),
                         "query due invoices");
    while (TRY_WRAP(stmt.Step(), "iterate due invoices")) {
      const int64_t id = stmt.Int(0);
      // A balance that can't be parsed stops the sweep before any update, so no invoice is changed
      // in that run.
      auto balance = TRY_WRAP(decimal::Parse(stmt.Text(3)), fmt::format("invoice {} balance", id));
      flips.push_back(flip{id, stmt.Text(1), stmt.Text(2), balance.Sign() > 0 ? kOverdue : kPaid});
    }
  }
  if (flips.empty()) {
    TRY_WRAP(tx.Commit(), "commit");
    return 0;
  }
  // One timestamp is taken for the whole sweep, so all invoices it changes carry the same
  // updated_at.
  const auto now = clock->Timestamp();
  for (const auto& f : flips) {
    TRY_WRAP(
        tx->Exec("UPDATE invoices SET status = ?, updated_at = ? WHERE id = ?", f.next, now, f.id),
        fmt::format("reconcile status {}", f.id));
    auto summary =
        f.next == kOverdue
            ? fmt::format("Invoice {} marked overdue (was due {})", f.number, f.dueDate)
            : fmt::format(
                  "Invoice {} marked paid, as its balance was already settled but it was still "
                  "listed as sent",
                  f.number);
    TRY(activity::logTx(
        tx, activity, invoiceUpdate(f.id, summary, statusSnapshot(kSent), statusSnapshot(f.next))));
  }
  TRY_WRAP(tx.Commit(), "commit");
  return static_cast<int64_t>(flips.size());
}

// Records that an e-mail went out; it sends nothing itself. Only a draft changes status, while for
// any other invoice just the activity row is added, so sending again is logged each time.
Result<Detail> Service::RecordEmailSent(int64_t id, const std::string& recipient) const {
  auto tx = TRY_WRAP(db->Begin(), "begin tx");
  auto inv = TRY(loadInvoice(tx.conn(), id));
  if (inv.status == kDraft) {
    TRY_WRAP(tx->Exec("UPDATE invoices SET status = 'sent', updated_at = ? WHERE id = ?",
                      clock->Timestamp(), id),
             "mark sent");
    // A draft with nothing owing goes on from sent to paid here. One already past its due date
    // stays sent until the next sweep.
    TRY(autoFlipStatus(tx, id, *clock));
  }
  auto detail = TRY(loadDetail(tx.conn(), id));
  TRY(activity::logTx(
      tx, activity,
      invoiceUpdate(id, fmt::format("Invoice {} emailed to {}", detail.invoice.number, recipient),
                    statusSnapshot(inv.status),
                    json::Json{{"status", detail.invoice.status}, {"emailedTo", recipient}})));
  TRY_WRAP(tx.Commit(), "commit");
  return detail;
}

}  // namespace ledgora::invoices
