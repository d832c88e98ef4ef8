/*
 * Builds a credit note's full record in three queries: the note joined to its invoice and
 * customer, then its lines, then its VAT exemption reasons. The note is read first, so an unknown
 * id ends the call before the other two run. Columns are fetched by position, so a SELECT list and
 * the code reading it must change together.
 */
#include "einvoicing/credit_note_reads.h"

#include <string>

namespace ledgora::einvoice {
namespace {

// Both joins are inner, so a note whose invoice or customer row is missing yields no row and is
// reported as not found too. Name, e-mail and address come from the customer's row as it stands
// when read.
Result<creditnotes::CreditNote> loadNote(db::Conn& conn, int64_t id) {
  auto stmt = TRY_WRAP(
      conn.Query(
          "SELECT n.id, n.number, n.invoice_id, i.number, i.issue_date, n.customer_id, c.name, "
          "c.email, c.billing_address, n.issue_date, n.currency_code, n.status, n.subtotal, "
          "n.tax_total, n.total, n.amount_refunded, n.reason, n.notes, n.footer_override, "
          "n.issued_at, n.created_at, n.updated_at FROM credit_notes n "
          "JOIN invoices i ON i.id = n.invoice_id JOIN customers c ON c.id = n.customer_id "
          "WHERE n.id = ?",
          id),
      "query credit note");
  if (!TRY_WRAP(stmt.Step(), "read credit note"))
    return Fail("credit note not found", ErrorKind::NotFound);
  creditnotes::CreditNote n;
  n.id = stmt.Int(0);
  n.number = stmt.Text(1);
  n.invoiceId = stmt.Int(2);
  n.invoiceNumber = stmt.Text(3);
  n.invoiceIssueDate = stmt.Text(4);
  n.customerId = stmt.Int(5);
  n.customerName = stmt.Text(6);
  n.customerEmail = stmt.Text(7);
  n.customerBillingAddress = stmt.Text(8);
  n.issueDate = stmt.Text(9);
  n.currencyCode = stmt.Text(10);
  n.status = stmt.Text(11);
  // Money stays the text the database returned; nothing is parsed or rounded here.
  n.subtotal = stmt.Text(12);
  n.taxTotal = stmt.Text(13);
  n.total = stmt.Text(14);
  n.amountRefunded = stmt.Text(15);
  n.reason = stmt.OptText(16);
  n.notes = stmt.OptText(17);
  n.footerOverride = stmt.OptText(18);
  n.issuedAt = stmt.Text(19);
  n.createdAt = stmt.Text(20);
  n.updatedAt = stmt.Text(21);
  return n;
}

}  // namespace

Result<creditnotes::Detail> loadCreditNote(db::Conn& conn, int64_t id) {
  creditnotes::Detail d;
  d.creditNote = TRY(loadNote(conn, id));
  {
    // The block ends this statement's scope before the next query. Lines that share a position
    // fall back to id order, which keeps their order stable between reads.
    auto stmt = TRY_WRAP(
        conn.Query("SELECT id, credit_note_id, invoice_line_id, position, description, quantity, "
                   "unit_price, discount_percent, tax_label, tax_rate_percent, line_subtotal, "
                   "line_tax, line_total, unit_code, vat_category FROM credit_note_lines "
                   "WHERE credit_note_id = ? ORDER BY position ASC, id ASC",
                   id),
        "query credit note lines");
    while (TRY_WRAP(stmt.Step(), "iterate credit note lines")) {
      // The initialiser is positional and must follow the field order of Line. A null
      // invoice_line_id becomes 0.
      d.lines.push_back(creditnotes::Line{
          stmt.Int(0), stmt.Int(1), stmt.OptInt(2).value_or(0), static_cast<int>(stmt.Int(3)),
          stmt.Text(4), stmt.Text(5), stmt.Text(6), stmt.Text(7), stmt.Text(8), stmt.Text(9),
          stmt.Text(10), stmt.Text(11), stmt.Text(12), stmt.Text(13), stmt.Text(14)});
    }
  }
  auto stmt = TRY_WRAP(conn.Query("SELECT category, reason_code, reason_text FROM "
                                  "credit_note_vat_exemptions WHERE credit_note_id = ? "
                                  "ORDER BY category",
                                  id),
                       "query credit note exemptions");
  while (TRY_WRAP(stmt.Step(), "iterate credit note exemptions"))
    d.vatExemptions.push_back({stmt.Text(0), stmt.Text(1), stmt.Text(2)});
  return d;
}

}  // namespace ledgora::einvoice
