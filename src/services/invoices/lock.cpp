// The optional lock on invoices that have gone out to the customer.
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

}  // namespace ledgora::invoices
