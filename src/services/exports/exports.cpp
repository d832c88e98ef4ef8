/*
 * Four fixed queries, each paired with a header and a list of column kinds, are run by one shared
 * loop that builds the whole CSV text. The Service methods only pick a table; exportTable prepares
 * its SQL, steps through the rows and appends every cell to a single string, leaving quoting and
 * the formula guard to the csv.h helpers. A failure at any point returns an error instead of the
 * text gathered so far, so callers never receive a cut-off file.
 */
#include "exports/exports.h"

#include <sqlite3.h>

#include <charconv>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "exports/csv.h"

namespace ledgora::exports {

namespace {

// Picks how exportTable reads and escapes a cell. Amounts are Text rather than Guarded, so a
// stored "-5.00" is written unchanged and still reads as a number; Guarded would turn it into
// "'-5.00".
enum class Col {
  Int,      // written in plain decimal
  Text,     // written as stored
  Guarded,  // free text a spreadsheet might run as a formula
};

// The header names, the SELECT list and `columns` run in parallel by position, and nothing
// compares them at run time. Adding a column means editing all three at the same place: a kind
// left out shifts the later kinds and drops the last column from every row.
struct Table {
  const char* plural;    // "customers", in step names
  const char* singular;  // "customer"
  // Carries its own line feed, since exportTable adds one only after data rows. An empty table
  // therefore exports as the header line alone.
  std::string_view header;
  const char* sql;
  std::vector<Col> columns;
};

constexpr Col I = Col::Int, T = Col::Text, G = Col::Guarded;

// Sorting ignores ASCII case, and the id settles equal names so that repeated exports keep the
// same order.
const Table kCustomers{
    "customers",
    "customer",
    "id,code,name,email,phone,billing_address,default_currency,payment_terms_days,notes,"
    "is_archived,created_at,updated_at,address_street,address_line2,address_postcode,"
    "address_city,address_subdivision,address_country,vat_id,buyer_reference,endpoint_scheme,"
    "endpoint_id,einvoice_format\n",
    "SELECT id, COALESCE(code, ''), name, COALESCE(email, ''), COALESCE(phone, ''), "
    "COALESCE(billing_address, ''), default_currency_code, payment_terms_days, "
    "COALESCE(notes, ''), is_archived, created_at, updated_at, address_street, address_line2, "
    "address_postcode, address_city, address_subdivision, address_country, vat_id, "
    "buyer_reference, endpoint_scheme, endpoint_id, einvoice_format "
    "FROM customers ORDER BY name COLLATE NOCASE ASC, id ASC",
    {I, G, G, G, G, G, T, I, G, I, T, T, G, G, G, G, G, G, G, G, G, G, T}};

const Table kInvoices{
    "invoices",
    "invoice",
    "id,number,customer_name,issue_date,due_date,currency,status,subtotal,tax_total,total,"
    "amount_paid,balance,notes,created_at,updated_at,buyer_reference,order_reference,"
    "delivery_date,period_start,period_end,tax_currency,tax_exchange_rate\n",
    "SELECT i.id, i.number, c.name, i.issue_date, i.due_date, i.currency_code, i.status, "
    "i.subtotal, i.tax_total, i.total, i.amount_paid, i.balance, COALESCE(i.notes, ''), "
    "i.created_at, i.updated_at, COALESCE(i.buyer_reference, ''), "
    "COALESCE(i.order_reference, ''), COALESCE(i.delivery_date, ''), "
    "COALESCE(i.period_start, ''), COALESCE(i.period_end, ''), "
    "COALESCE(i.tax_currency_code, ''), COALESCE(i.tax_exchange_rate, '') "
    "FROM invoices i JOIN customers c ON c.id = i.customer_id "
    "ORDER BY i.issue_date DESC, i.id DESC",
    {I, G, G, T, T, T, T, T, T, T, T, T, G, T, T, G, G, T, T, T, T, T}};

// A payment's currency is read from its invoice, and its customer is reached through that invoice
// too.
const Table kPayments{
    "payments",
    "payment",
    "id,invoice_id,invoice_number,customer_name,payment_date,amount,currency,method,reference,"
    "notes,created_at\n",
    "SELECT p.id, p.invoice_id, i.number, c.name, p.payment_date, p.amount, i.currency_code, "
    "COALESCE(p.method, ''), COALESCE(p.reference, ''), COALESCE(p.notes, ''), p.created_at "
    "FROM invoice_payments p JOIN invoices i ON i.id = p.invoice_id "
    "JOIN customers c ON c.id = i.customer_id "
    "ORDER BY p.payment_date DESC, p.id DESC",
    {I, I, G, G, T, T, T, G, G, G, T}};

// The customer comes from the credit note's own customer_id, not from the invoice it corrects.
const Table kCreditNotes{
    "credit notes",
    "credit note",
    "id,number,invoice_id,invoice_number,customer_name,issue_date,currency,status,subtotal,"
    "tax_total,total,amount_refunded,reason,notes,issued_at,created_at,updated_at\n",
    "SELECT n.id, n.number, n.invoice_id, i.number, c.name, n.issue_date, n.currency_code, "
    "n.status, n.subtotal, n.tax_total, n.total, n.amount_refunded, COALESCE(n.reason, ''), "
    "COALESCE(n.notes, ''), COALESCE(n.issued_at, ''), n.created_at, n.updated_at "
    "FROM credit_notes n JOIN invoices i ON i.id = n.invoice_id "
    "JOIN customers c ON c.id = n.customer_id "
    "ORDER BY n.issue_date DESC, n.id DESC",
    {I, G, I, G, G, T, T, T, T, T, T, T, G, G, T, T, T}};

// The statement is driven through the C API directly: column text is read
// in place rather than copied into a string per field, which matters for
// exports of a hundred thousand rows.
struct RawStmt {
  // Stays null when preparing fails, which sqlite3_finalize accepts as a no-op, so the destructor
  // suits every return path in exportTable.
  sqlite3_stmt* stmt = nullptr;
  ~RawStmt() { sqlite3_finalize(stmt); }
};

Result<std::string> exportTable(db::Db& database, const Table& table) {
  return database.Read([&](db::Conn& conn) -> Result<std::string> {
    sqlite3* handle = conn.Handle();
    RawStmt q;
    if (sqlite3_prepare_v2(handle, table.sql, -1, &q.stmt, nullptr) != SQLITE_OK) {
      return Fail(fmt::format("query {}: {}", table.plural, db::LastError(handle)));
    }
    std::string out;
    out.reserve(1 << 16);
    out += table.header;

    int rc;
    while ((rc = sqlite3_step(q.stmt)) == SQLITE_ROW) {
      int col = 0;
      for (Col kind : table.columns) {
        if (col > 0) out += ',';
        if (kind == Col::Int) {
          // SQLite can hold any type in a column, and sqlite3_column_int64 would quietly turn NULL
          // or text such as "abc" into 0. Checking the type first makes such a row fail the
          // export.
          if (sqlite3_column_type(q.stmt, col) != SQLITE_INTEGER) {
            return Fail(fmt::format("scan {}: column {} is not an integer", table.singular,
                                    sqlite3_column_name(q.stmt, col)));
          }
          // The longest 64-bit value, -9223372036854775808, takes 20 characters, so to_chars
          // cannot run out of room. It writes no terminator, hence the append up to `end`.
          char digits[24];
          auto end = std::to_chars(digits, digits + sizeof digits,
                                   static_cast<long long>(sqlite3_column_int64(q.stmt, col)))
                         .ptr;
          out.append(digits, end);
        } else {
          auto* data = reinterpret_cast<const char*>(sqlite3_column_text(q.stmt, col));
          // A null pointer is normal for SQL NULL, which becomes an empty field below; for any
          // other type it means SQLite could not produce the text.
          if (!data && sqlite3_column_type(q.stmt, col) != SQLITE_NULL) {
            return Fail(fmt::format("scan {}: {}", table.singular, db::LastError(handle)));
          }
          std::string_view value;
          // The length is asked for after sqlite3_column_text, because that call may convert the
          // value and the byte count must describe the converted text.
          if (data) value = {data, static_cast<size_t>(sqlite3_column_bytes(q.stmt, col))};
          if (kind == Col::Guarded) {
            appendGuardedField(out, value);
          } else {
            appendField(out, value);
          }
        }
        ++col;
      }
      out += '\n';
    }
    // The loop ends on errors as well as on the last row, and only SQLITE_DONE means that every
    // row was read.
    if (rc != SQLITE_DONE) {
      return Fail(fmt::format("iterate {}: {}", table.plural, db::LastError(handle)));
    }
    return out;
  });
}

}  // namespace

Result<std::string> Service::CustomersCSV() const {
  return exportTable(*db, kCustomers);
}
Result<std::string> Service::InvoicesCSV() const {
  return exportTable(*db, kInvoices);
}
Result<std::string> Service::PaymentsCSV() const {
  return exportTable(*db, kPayments);
}
Result<std::string> Service::CreditNotesCSV() const {
  return exportTable(*db, kCreditNotes);
}

}  // namespace ledgora::exports
