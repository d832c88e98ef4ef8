/*
 * Checks the CSV exports byte for byte, from rows stored in a test database to the finished text,
 * and then the field writers on their own. The fixture helpers insert rows with fixed timestamps,
 * so a whole file can be compared with one expected string. Two separate treatments run through
 * the cases: an apostrophe put before text that a spreadsheet would take for a formula, and quotes
 * around text that a CSV reader would misread. A field can need either, both or neither, and money
 * columns are left without the apostrophe even when negative.
 */
#include <gtest/gtest.h>

#include "base/text.h"
#include "exports/csv.h"
#include "exports/exports.h"
#include "support/db_fixture.h"

namespace ledgora::exports {
namespace {

// Column order is part of what is tested. The eleven columns after updated_at are the ones that
// noEinvoice below leaves empty.
constexpr const char* kCustomersHeader =
    "id,code,name,email,phone,billing_address,default_currency,payment_terms_days,notes,"
    "is_archived,created_at,updated_at,address_street,address_line2,address_postcode,"
    "address_city,address_subdivision,address_country,vat_id,buyer_reference,endpoint_scheme,"
    "endpoint_id,einvoice_format\n";
constexpr const char* kInvoicesHeader =
    "id,number,customer_name,issue_date,due_date,currency,status,subtotal,tax_total,total,"
    "amount_paid,balance,notes,created_at,updated_at,buyer_reference,order_reference,"
    "delivery_date,period_start,period_end,tax_currency,tax_exchange_rate\n";
constexpr const char* kPaymentsHeader =
    "id,invoice_id,invoice_number,customer_name,payment_date,amount,currency,method,reference,"
    "notes,created_at\n";

class ExportsTest : public testing::DbTest {
 protected:
  // Read hands over the connection, and Exec runs inserts, updates and drops on it just as well. A
  // failed statement marks the test as failed but returns only from this helper.
  template <class... Args>
  void exec(const std::string& sql, const Args&... args) {
    auto done = database->Read([&](db::Conn& c) { return c.Exec(sql, args...); });
    ASSERT_TRUE(done) << done.error().message;
  }

  // Notes come before currency and terms in the parameters but after them in the SQL, so the bound
  // arguments are deliberately in another order. The two timestamps differ, so swapped columns
  // would show in the output.
  void customer(int64_t id, std::optional<std::string> code, const std::string& name,
                std::optional<std::string> email, std::optional<std::string> phone,
                std::optional<std::string> address, std::optional<std::string> notes,
                int archived = 0, const std::string& currency = "USD", int64_t terms = 14) {
    exec(
        "INSERT INTO customers (id, code, name, email, phone, billing_address, "
        "default_currency_code, payment_terms_days, notes, is_archived, created_at, updated_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '2024-01-02T03:04:05Z', '2024-06-07T08:09:10Z')",
        id, code, name, email, phone, address, currency, terms, notes, archived);
  }

  // Amounts are passed as text and expected back unchanged, such as "15.5". The due date is the
  // same for each invoice.
  void invoice(int64_t id, const std::string& number, int64_t customerId, const std::string& issued,
               const std::string& currency, const std::string& status, const std::string& subtotal,
               const std::string& tax, const std::string& total, const std::string& paid,
               const std::string& balance, std::optional<std::string> notes) {
    exec(
        "INSERT INTO invoices (id, number, customer_id, issue_date, due_date, currency_code, "
        "status, subtotal, tax_total, total, amount_paid, balance, notes, created_at, updated_at) "
        "VALUES (?, ?, ?, ?, '2024-12-31', ?, ?, ?, ?, ?, ?, ?, ?, '2024-03-01T10:00:00Z', "
        "'2024-03-02T11:00:00Z')",
        id, number, customerId, issued, currency, status, subtotal, tax, total, paid, balance,
        notes);
  }

  // A payment row holds no currency of its own; the export has to take it from the invoice.
  void payment(int64_t id, int64_t invoiceId, const std::string& date, const std::string& amount,
               std::optional<std::string> method, std::optional<std::string> reference,
               std::optional<std::string> notes) {
    exec(
        "INSERT INTO invoice_payments (id, invoice_id, payment_date, amount, method, reference, "
        "notes, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, '2024-03-05T12:00:00Z')",
        id, invoiceId, date, amount, method, reference, notes);
  }

  // Two customers and three invoices, shared by the invoice and payment files.
  void invoiceHistory() {
    // Customers go in first because the invoices refer to them by id.
    customer(1, std::nullopt, "=Evil", std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    customer(2, std::nullopt, "Acme", std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    // A number and amounts that both start with a minus: the number is text and gets the
    // apostrophe, the amounts stay as they are. It shares its issue date with invoice 2, which
    // tests the order of ties.
    invoice(1, "-INV-1", 1, "2024-03-01", "USD", "sent", "-40", "-10", "-50", "0", "-50",
            std::nullopt);
    invoice(2, "INV-2", 2, "2024-03-01", "USD", "paid", "100", "15.5", "115.5", "115.5", "0",
            "line one\nline two, \"quoted\"");
    invoice(3, "INV-3", 2, "2024-02-01", "EUR", "draft", "0", "0", "0", "0", "0",
            "\r\nstarts with a line break");
  }

  Service svc() { return Service{database}; }
};

// On failure the error is reported and a placeholder returned, so the comparison in the caller
// fails as well instead of reading a missing value.
std::string ok(const Result<std::string>& r) {
  EXPECT_TRUE(r) << r.error().message;
  return r.value_or("<failed>");
}

TEST_F(ExportsTest, EmptyTablesGiveTheHeaderLineOnly) {
  EXPECT_EQ(ok(svc().CustomersCSV()), kCustomersHeader);
  EXPECT_EQ(ok(svc().InvoicesCSV()), kInvoicesHeader);
  EXPECT_EQ(ok(svc().PaymentsCSV()), kPaymentsHeader);
}

TEST_F(ExportsTest, CustomersAreSortedByNameIgnoringCaseWithFormulasGuardedAndFieldsQuoted) {
  // The expected order is 2, 1, 3, 5, 4: a leading space sorts before "=", then "acme" and "Acme"
  // count as equal and fall back to id, and "Beta" comes last.
  customer(1, std::nullopt, "=HYPERLINK(\"x\")", std::nullopt, "+1 555 0100", "1 Road, Town",
           "said \"hi\"\nthen left", 1);
  customer(2, "C-2", " Leading space", "@home", "-", std::nullopt, std::nullopt, 0, "EUR", 0);
  // The code is exactly \. and gets quoted, while \.x in the next customer does not. The note
  // starts with a tab, so it gets an apostrophe; that then stands first, and no quotes are needed
  // for leading space.
  customer(3, "\\.", "acme", "a@acme.test", std::nullopt, std::nullopt, "\tindented");
  // An empty code comes out just like a NULL one, as nothing between two commas.
  customer(4, "", "Beta", std::nullopt, std::nullopt, "\xC2\xA0no-break space first", "\\.x");
  customer(5, "-5", "Acme", std::nullopt, std::nullopt, std::nullopt, std::nullopt);
  // Only customer 2 gets these columns, so one row shows them filled and guarded ('=1+1, '-ref)
  // and the others show them empty.
  exec(
      "UPDATE customers SET address_street = '=1+1', address_line2 = 'Hof', address_postcode = "
      "'50667', address_city = 'Köln, Altstadt', address_subdivision = 'NRW', address_country = "
      "'DE', vat_id = 'DE123456789', buyer_reference = '-ref', endpoint_scheme = '0088', "
      "endpoint_id = '4000001000005', einvoice_format = 'peppol' WHERE id = 2");

  // One comma for each of the eleven empty columns, the first of them closing updated_at.
  const std::string noEinvoice = ",,,,,,,,,,,\n";
  EXPECT_EQ(
      ok(svc().CustomersCSV()),
      std::string(kCustomersHeader) +
          "2,C-2,\" Leading space\",'@home,'-,,EUR,0,,0,2024-01-02T03:04:05Z,2024-06-07T08:09:10Z,"
          "'=1+1,Hof,50667,\"Köln, Altstadt\",NRW,DE,DE123456789,'-ref,0088,4000001000005,peppol\n"
          "1,,\"'=HYPERLINK(\"\"x\"\")\",,'+1 555 0100,\"1 Road, Town\",USD,14,"
          "\"said \"\"hi\"\"\nthen left\",1,2024-01-02T03:04:05Z,2024-06-07T08:09:10Z" +
          noEinvoice +
          "3,\"\\.\",acme,a@acme.test,,,USD,14,'\tindented,0,2024-01-02T03:04:05Z,2024-06-07T08:09:"
          "10Z" +
          noEinvoice + "5,'-5,Acme,,,,USD,14,,0,2024-01-02T03:04:05Z,2024-06-07T08:09:10Z" +
          noEinvoice +
          "4,,Beta,,,\"\xC2\xA0no-break space first\",USD,14,\\.x,0,2024-01-02T03:04:05Z,"
          "2024-06-07T08:09:10Z" +
          noEinvoice);
}

// Expected order is 2, 1, 3: the later issue date first, and for the two invoices of 2024-03-01
// the higher id first.
TEST_F(ExportsTest, InvoicesAreNewestFirstWithMoneyNeverGuarded) {
  invoiceHistory();
  exec(
      "UPDATE invoices SET buyer_reference = '=04011000-1234', order_reference = 'PO 7, rev 2', "
      "delivery_date = '2024-02-28', tax_currency_code = 'EUR', tax_exchange_rate = '0.9123' "
      "WHERE id = 2");
  exec("UPDATE invoices SET period_start = '2024-01-01', period_end = '2024-01-31' WHERE id = 3");
  EXPECT_EQ(ok(svc().InvoicesCSV()),
            std::string(kInvoicesHeader) +
                "2,INV-2,Acme,2024-03-01,2024-12-31,USD,paid,100,15.5,115.5,115.5,0,"
                "\"line one\nline two, \"\"quoted\"\"\",2024-03-01T10:00:00Z,2024-03-02T11:00:00Z,"
                "'=04011000-1234,\"PO 7, rev 2\",2024-02-28,,,EUR,0.9123\n"
                "1,'-INV-1,'=Evil,2024-03-01,2024-12-31,USD,sent,-40,-10,-50,0,-50,,"
                "2024-03-01T10:00:00Z,2024-03-02T11:00:00Z,,,,,,,\n"
                "3,INV-3,Acme,2024-02-01,2024-12-31,EUR,draft,0,0,0,0,0,"
                "\"'\r\nstarts with a line break\",2024-03-01T10:00:00Z,2024-03-02T11:00:00Z,"
                ",,,2024-01-01,2024-01-31,,\n");
}

TEST_F(ExportsTest, PaymentsAreNewestFirstInTheirInvoicesCurrency) {
  invoiceHistory();
  // Payments 1 and 2 share a date, so 2 comes before 1. Payment 3 is the latest and shows EUR, the
  // currency of invoice 3.
  payment(1, 2, "2024-03-05", "12.5", "@bank", "=SUM(A1)", std::nullopt);
  payment(2, 1, "2024-03-05", "3", std::nullopt, "ref,1", " padded");
  payment(3, 3, "2024-04-01", "-3", "credit card", std::nullopt, "=1+1, really");

  EXPECT_EQ(
      ok(svc().PaymentsCSV()),
      std::string(kPaymentsHeader) +
          "3,3,INV-3,Acme,2024-04-01,-3,EUR,credit card,,\"'=1+1, really\",2024-03-05T12:00:00Z\n"
          "2,1,'-INV-1,'=Evil,2024-03-05,3,USD,,\"ref,1\",\" padded\",2024-03-05T12:00:00Z\n"
          "1,2,INV-2,Acme,2024-03-05,12.5,USD,'@bank,'=SUM(A1),,2024-03-05T12:00:00Z\n");
}

TEST_F(ExportsTest, StorageFailuresAreWrappedWithTheStepThatFailed) {
  customer(1, std::nullopt, "Acme", std::nullopt, std::nullopt, std::nullopt, std::nullopt);
  // SQLite lets text into an integer column here, so the update succeeds and the failure comes
  // only when the row is read.
  exec("UPDATE customers SET payment_terms_days = 'soon'");
  auto customers = svc().CustomersCSV();
  ASSERT_FALSE(customers);
  EXPECT_EQ(customers.error().message,
            "scan customer: column payment_terms_days is not an integer");

  // Without the table the query itself fails, before any row is read, hence the other prefix in
  // the message.
  exec("DROP TABLE invoice_payments");
  auto payments = svc().PaymentsCSV();
  ASSERT_FALSE(payments);
  EXPECT_EQ(payments.error().message, "query payments: no such table: invoice_payments");
}

TEST(CsvField, QuotesOnlyWhatAReaderWouldMisread) {
  // Leading white space needs quotes, trailing does not. The em space and the ideographic space
  // count as white space, the zero width space does not, and a lone \xC2, an incomplete UTF-8
  // sequence, passes through unchanged. The em space literal is split because the "e" after \x83
  // would be read as another hex digit.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"plain text", "plain text"},
      {"trailing space ", "trailing space "},
      {"a,b", "\"a,b\""},
      {"say \"so\"", "\"say \"\"so\"\"\""},
      {"\"", "\"\"\"\""},
      {"cr\rin", "\"cr\rin\""},
      {"lf\nin", "\"lf\nin\""},
      {" lead", "\" lead\""},
      {"\tlead", "\"\tlead\""},
      {"\v", "\"\v\""},
      {"\xE2\x80\x83"
       "em space",
       "\"\xE2\x80\x83"
       "em space\""},
      {"\xE3\x80\x80"
       "ideographic",
       "\"\xE3\x80\x80"
       "ideographic\""},
      {"\xE2\x80\x8B"
       "zero width is not space",
       "\xE2\x80\x8B"
       "zero width is not space"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
      {"\xC2", "\xC2"},
      {"\\.", "\"\\.\""},
      {"\\.\\.", "\\.\\."},
      {"=1+1", "=1+1"},  // unguarded columns are written as stored
  };
  for (const auto& [in, want] : cases) {
    // Starting with "x," shows that the field is appended and that no separator is added.
    std::string out = "x,";
    appendField(out, in);
    EXPECT_EQ(out, "x," + want) << text::Quote(in);
  }
}

TEST(CsvField, GuardPutsAnApostropheBeforeFormulaStartsOnly) {
  // The apostrophe goes in before quoting is decided: "\rreturn" gets both, with the apostrophe
  // inside the quotes, while "\ttab" gets the apostrophe alone. " =A1" starts with a space, so it
  // is only quoted, and a value that already has its apostrophe gets no second one.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"=A1", "'=A1"},
      {"+44 20", "'+44 20"},
      {"-", "'-"},
      {"@user", "'@user"},
      {"\ttab", "'\ttab"},
      {"\rreturn", "\"'\rreturn\""},
      {"=\"a\",b", "\"'=\"\"a\"\",b\""},
      {"a=b", "a=b"},
      {" =A1", "\" =A1\""},
      {"'=already", "'=already"},
  };
  for (const auto& [in, want] : cases) {
    std::string out;
    appendGuardedField(out, in);
    EXPECT_EQ(out, want) << text::Quote(in);
    // Guarding with csvText and then appending must give the same bytes as the combined call.
    std::string viaText;
    appendField(viaText, csvText(in));
    EXPECT_EQ(viaText, want) << text::Quote(in);
  }
}

}  // namespace
}  // namespace ledgora::exports
