// Only for building the refunds without the rest of the credit note
// library: the fields the refund tests read, refunds newest first.
#include "creditnotes/service.h"

namespace ledgora::creditnotes {

Result<Detail> loadDetail(db::Conn& conn, int64_t id) {
  // The inner block ends the first statement's scope before the refunds are queried, so the name
  // stmt can be used again below.
  Detail d;
  {
    auto stmt = TRY_WRAP(conn.Query("SELECT id, number, invoice_id, currency_code, status, total, "
                                    "amount_refunded FROM credit_notes WHERE id = ?",
                                    id),
                         "query credit note");
    // A step that yields no row means no credit note has this id, and the function leaves with
    // NotFound before the refunds are read.
    if (!TRY_WRAP(stmt.Step(), "read credit note")) {
      return Fail("credit note not found", ErrorKind::NotFound);
    }
    auto& n = d.creditNote;
    n.id = stmt.Int(0);
    n.number = stmt.Text(1);
    n.invoiceId = stmt.Int(2);
    n.currencyCode = stmt.Text(3);
    n.status = stmt.Text(4);
    n.total = stmt.Text(5);
    n.amountRefunded = stmt.Text(6);
  }
  // The id breaks ties between refunds of one date: ids 3 and 5 come back as 5, then 3.
  auto stmt = TRY_WRAP(conn.Query("SELECT id, credit_note_id, refund_date, amount, method, "
                                  "reference, notes, created_at FROM credit_note_refunds "
                                  "WHERE credit_note_id = ? ORDER BY refund_date DESC, id DESC",
                                  id),
                       "query refunds");
  while (TRY_WRAP(stmt.Step(), "iterate refunds")) {
    // Columns are read by position, so the SELECT list and this initialiser must keep the same
    // order.
    d.refunds.push_back(Refund{stmt.Int(0), stmt.Int(1), stmt.Text(2), stmt.Text(3),
                               stmt.OptText(4), stmt.OptText(5), stmt.OptText(6), stmt.Text(7)});
  }
  return d;
}

}  // namespace ledgora::creditnotes
