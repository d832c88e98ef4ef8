// What holds an invoice that has gone out: the optional lock, and the
// credit notes issued on it.
#include "invoices/service.h"

namespace ledgora::invoices {

const char* const kLockedOnceSent =
    "This invoice has been sent and invoices are locked once sent: issue a credit note to "
    "correct it.";

Status checkNotLockedTx(db::Conn& conn, const Invoice& invoice) {
  if (invoice.status != kSent && invoice.status != kOverdue && invoice.status != kPaid) return Ok();
  auto stmt = TRY_WRAP(
      conn.Query("SELECT value FROM settings WHERE key = 'INVOICES_LOCK_ONCE_SENT'"), "read lock");
  // Only "true" locks: a book without the row stays editable.
  if (!TRY_WRAP(stmt.Step(), "read lock") || stmt.Text(0) != "true") return Ok();
  return Fail(kLockedOnceSent, ErrorKind::Invalid);
}

Result<int64_t> countIssuedCredits(db::Conn& conn, int64_t id) {
  auto stmt = TRY_WRAP(conn.Query("SELECT COUNT(*) FROM credit_notes WHERE invoice_id = ? AND "
                                  "status = 'issued'",
                                  id),
                       "count credit notes");
  TRY_WRAP(stmt.Step(), "count credit notes");
  return stmt.Int(0);
}

}  // namespace ledgora::invoices
