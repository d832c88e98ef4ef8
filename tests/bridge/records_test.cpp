// The JSON every bridge record travels as. The expected texts are what the
// page receives, byte for byte: a change here is a change the interface sees.
#include <gtest/gtest.h>

#include "activity/activity.h"
#include "app/app.h"
#include "customers/customers.h"
#include "email/email.h"
#include "invoices/records.h"
#include "loginitem/loginitem.h"
#include "settings/settings.h"
#include "statements/statements.h"

namespace ledgora {
namespace {

using json::Json;

// Every field holds a value of its own, so a key read into or written from
// the wrong member shows.
customers::Customer customer() {
  // The values are distinct so that two swapped members change the JSON. The id 7 is the customer
  // that the invoice, filter and statement samples below refer to.
  customers::Customer c;
  c.id = 7;
  c.code = "C-7";
  c.name = "Ada Ltd";
  // An empty optional is sent as null and its key stays in the record, as the expected text for
  // this customer shows for email and notes.
  c.email = std::nullopt;
  c.phone = "+44 20";
  c.billingAddress = "1 Lane\nLeeds";
  c.defaultCurrencyCode = "GBP";
  c.paymentTermsDays = 30;
  c.notes = std::nullopt;
  c.isArchived = true;
  c.addressStreet = "s";
  c.addressLine2 = "l2";
  c.addressPostcode = "pc";
  c.addressCity = "ci";
  c.addressSubdivision = "sd";
  c.addressCountry = "GB";
  c.vatId = "GB1";
  c.buyerReference = "br";
  c.endpointScheme = "EM";
  c.endpointId = "e@x.io";
  c.einvoiceFormat = "peppol";
  // The two timestamps are set although the expected JSON has no key for them: if they began to be
  // sent, the comparison would fail.
  c.createdAt = "2026-01-01T00:00:00Z";
  c.updatedAt = "2026-01-02T00:00:00Z";
  return c;
}

invoices::LineInput lineInput() {
  // Filled by position: description, quantity, unit price, discount, tax label, tax rate, unit
  // code, VAT category. All are texts, so a swap still compiles. The quotes must come out escaped
  // while the é stays as plain UTF-8.
  return {"Design \"é\"", "1.5", "100.00", "10", "VAT", "20", "HUR", "S"};
}

invoices::Line line() {
  invoices::Line l;
  l.id = 3;
  l.invoiceId = 9;
  // Position is not among the keys of the expected JSON, so it does not survive a round trip. That
  // is one reason why expectRoundTrip compares JSON and not structs.
  l.position = 2;
  l.description = "Hosting";
  l.quantity = "2";
  l.unitPrice = "12.50";
  l.discountPercent = "0";
  l.taxLabel = "";
  l.taxRatePercent = "5";
  // The amounts fit together: 2 at 12.50 is 25.00, 5% of that is 1.25, and the sum is 26.25. They
  // are texts, so trailing zeros reach the page unchanged.
  l.lineSubtotal = "25.00";
  l.lineTax = "1.25";
  l.lineTotal = "26.25";
  l.unitCode = "KGM";
  l.vatCategory = "Z";
  return l;
}

invoices::Invoice invoice() {
  invoices::Invoice v;
  // Matches the invoiceId of line() and payment(), so that detail() forms one consistent invoice.
  v.id = 9;
  v.number = "INV-0009";
  v.customerId = 7;
  v.customerName = "Ada Ltd";
  v.customerEmail = "ada@example.com";
  v.customerBillingAddress = "1 Lane";
  v.issueDate = "2026-02-01";
  v.dueDate = "2026-03-03";
  v.currencyCode = "EUR";
  v.status = invoices::kSent;
  v.subtotal = "25.00";
  v.taxTotal = "1.25";
  v.total = "26.25";
  v.amountPaid = "10.00";
  v.amountCredited = "5.00";
  v.amountRefunded = "1.50";
  // The JSON carries the balance exactly as it is stored here. Nothing is worked out again from
  // the total and the paid, credited and refunded amounts when the record is converted.
  v.balance = "16.25";
  v.notes = "thanks";
  // Left empty while notes has a value, so one record covers both forms of an optional text: null
  // and a string.
  v.footerOverride = std::nullopt;
  // Creation and update times stay out of the invoice's JSON, as they do for a customer.
  v.createdAt = "2026-02-01T10:00:00Z";
  v.updatedAt = "2026-02-02T10:00:00Z";
  v.buyerReference = "BR-9";
  v.orderReference = "PO-9";
  v.deliveryDate = "2026-01-30";
  v.periodStart = "2026-01-01";
  v.periodEnd = "2026-01-31";
  v.taxCurrencyCode = "GBP";
  v.taxExchangeRate = "0.86";
  return v;
}

invoices::Payment payment() {
  invoices::Payment p;
  p.id = 4;
  p.invoiceId = 9;
  p.paymentDate = "2026-02-10";
  p.amount = "10.00";
  p.method = "bank";
  // Sent as a null reference, where paymentInput() covers the same key with a text. The creation
  // time below is not sent at all.
  p.reference = std::nullopt;
  p.notes = "first part";
  p.createdAt = "2026-02-10T08:00:00Z";
  return p;
}

invoices::PaymentInput paymentInput() {
  // In order: date, amount, method, reference, notes. Unlike payment() it has no id and no invoice
  // id, and the expected JSON has no keys for them either.
  return {"2026-02-11", "6.25", "cash", "R-1", "rest"};
}

invoices::Detail detail() {
  // One element in each list is enough to show how nested records are written. The exemption is
  // category, reason code and reason text, in that order.
  return {invoice(), {line()}, {payment()}, {{"E", "VATEX-EU-132", "Exempt"}}};
}

invoices::CreateInput invoiceInput() {
  // Positional again, and most members are texts: after the customer come issue date, due date,
  // currency, status, notes and footer, then the lines, buyer and order references, delivery date,
  // period start and end, tax currency, exchange rate and exemptions. A member inserted in the
  // middle of the struct shifts everything after it, which the expected text would reveal.
  return {7,
          "2026-02-01",
          "2026-03-03",
          "EUR",
          invoices::kDraft,
          "n",
          "f",
          {lineInput()},
          "BR-1",
          "PO-1",
          "2026-02-02",
          "2026-01-01",
          "2026-01-31",
          "GBP",
          "0.8571",
          {{"AE", "VATEX-EU-AE", ""}}};
}

invoices::ListFilter invoiceFilter() {
  // Status, customer and search text, in that order.
  return {invoices::kPaid, 7, "ada"};
}

statements::Filter statementFilter() {
  return {7, "2026-01-01", "2026-03-31"};
}

statements::Line statementLine() {
  // The texts after the direction are debit, credit and running balance. A debit line leaves
  // credit as an empty text, and the JSON keeps that as "" and not as null or "0.00".
  return {"2026-02-01", "INV-0009", "Invoice INV-0009", statements::kDebit, "26.25", "", "26.25"};
}

statements::Statement statement() {
  statements::Statement s;
  s.customerId = 7;
  s.customerName = "Ada Ltd";
  s.customerEmail = "ada@example.com";
  s.customerAddress = "1 Lane";
  s.currencyCode = "EUR";
  s.fromDate = "2026-01-01";
  s.toDate = "2026-03-31";
  // The figures agree with the single line: 0.00 opening plus 26.25 debits less 0.00 credits
  // closes at 26.25.
  s.openingBalance = "0.00";
  s.closingBalance = "26.25";
  s.totalDebits = "26.25";
  s.totalCredits = "0.00";
  s.lines = {statementLine()};
  // A count, sent as a JSON number, whereas the money fields around it are sent as texts.
  s.otherCurrencyInvoices = 2;
  s.generatedAt = "2026-04-01T09:00:00Z";
  return s;
}

settings::CompanySettings company() {
  // Nineteen texts by position, so the compiler cannot catch a wrong order. The look-alikes are
  // the ones to watch: "GB123" is the tax id, "GB" the address country, "GB1" the VAT id and
  // "GB29" the IBAN, while "IBAN 1" is the free payment details.
  return {"Ada Ltd",
          "ada@example.com",
          "+44",
          "1 Lane",
          "https://ada.example",
          "GB123",
          "/logo.png",
          "IBAN 1",
          "https://pay.example",
          "s",
          "l2",
          "pc",
          "ci",
          "sd",
          "GB",
          "GB1",
          "GB29",
          "BIC1",
          "Ada"};
}

settings::EinvoiceSettings einvoiceSettings() {
  // Default format, contact name, phone and e-mail, then endpoint scheme and id. The scheme "0088"
  // must stay a text, since a number would lose its leading zeros.
  return {"facturx", "Jo", "+44 1", "jo@x.io", "0088", "123"};
}

settings::RegionalSettings regional() {
  // The number format is itself a sample number, so its comma is plain data inside the JSON text.
  return {"DD/MM/YYYY", "GBP", "1.234,56"};
}
settings::InvoiceNumberConfig numbering() {
  // Prefix, next number 12, padding 4, footer, 14 payment days, then payment code and the lock
  // once sent, and last the credit note's prefix, next number 3 and padding 2. The two flags
  // differ so that swapping them would show.
  return {"INV-", 12, 4, "Thank you", 14, false, true, "KR/", 3, 2};
}
settings::BrandSettings brand() {
  return {"#112233", "large"};
}
settings::UpdateSettings updates() {
  return {true};
}
settings::Gap gap(const char* field) {
  // Only the field name varies, which lets the readiness case tell its blocking gap from its
  // advisory one. The last value is the tab.
  return {field, "a label", "some detail", "company"};
}

email::Config emailConfig() {
  // The record says only that a password exists, through the final flag. Its expected JSON has no
  // key for the password itself.
  return {"smtp.example.com", 587, "ada", "starttls", "Ada", "ada@example.com", true};
}
email::SendInvoiceInput sendInvoice() {
  // The e-invoice format is left out of the initialiser, and the expected JSON shows it as an
  // empty text, so the key is present even when no format was chosen.
  return {9, "bob@example.com", "cc@example.com", "Invoice", "Hi"};
}
email::SendStatementInput sendStatement() {
  // The filter travels as a nested object and not as keys beside the recipient. The empty third
  // value is cc, sent as "".
  return {statementFilter(), "bob@example.com", "", "Statement", "Hello"};
}

// Builds a change or a removal. Before is set in both, after only for a change.
activity::Entry entry(bool withAfter) {
  activity::Entry e;
  e.id = 5;
  e.timestamp = "2026-02-01T10:00:00Z";
  e.entityType = "invoice";
  // Set, but absent from the expected JSON of both entries.
  e.entityId = 9;
  e.action = withAfter ? "update" : "delete";
  e.summary = "Invoice INV-0009";
  e.before = R"({"status":"draft"})";
  // When this is skipped the JSON has no "after" key at all, unlike the optional texts of a
  // customer or invoice, which are sent as null. The page can therefore tell a removal by the
  // missing key.
  if (withAfter) e.after = R"({"status":"sent"})";
  return e;
}

// The value is converted to JSON while the table is built, which lets one table hold records of
// unrelated types. The record name only labels a failure.
struct Golden {
  const char* record;
  Json value;
  const char* text;
};

TEST(RecordJsonTest, EveryRecordIsSentAsTheInterfaceReadsIt) {
  // Keys stand in alphabetical order in the expected texts, whatever the order of the members.
  // Empty lists are not uniform: an invoice detail, invoice input or statement sends [], but
  // readiness sends null for its gap lists. Both forms are pinned here, so making them alike would
  // change what the page receives.
  const Golden
      cases
          [] =
              {
                  {"customer", Json(customer()),
                   R"({"addressCity":"ci","addressCountry":"GB","addressLine2":"l2","addressPostcode":"pc","addressStreet":"s","addressSubdivision":"sd","billingAddress":"1 Lane\nLeeds","buyerReference":"br","code":"C-7","defaultCurrencyCode":"GBP","einvoiceFormat":"peppol","email":null,"endpointId":"e@x.io","endpointScheme":"EM","id":7,"isArchived":true,"name":"Ada Ltd","notes":null,"paymentTermsDays":30,"phone":"+44 20","vatId":"GB1"})"},
                  {"invoice line input", Json(lineInput()),
                   R"({"description":"Design \"é\"","discountPercent":"10","quantity":"1.5","taxLabel":"VAT","taxRatePercent":"20","unitCode":"HUR","unitPrice":"100.00","vatCategory":"S"})"},
                  {"invoice line", Json(line()),
                   R"({"description":"Hosting","discountPercent":"0","id":3,"invoiceId":9,"lineSubtotal":"25.00","lineTax":"1.25","lineTotal":"26.25","quantity":"2","taxLabel":"","taxRatePercent":"5","unitCode":"KGM","unitPrice":"12.50","vatCategory":"Z"})"},
                  {"invoice", Json(invoice()),
                   R"({"amountCredited":"5.00","amountPaid":"10.00","amountRefunded":"1.50","balance":"16.25","buyerReference":"BR-9","currencyCode":"EUR","customerBillingAddress":"1 Lane","customerEmail":"ada@example.com","customerId":7,"customerName":"Ada Ltd","deliveryDate":"2026-01-30","dueDate":"2026-03-03","footerOverride":null,"id":9,"issueDate":"2026-02-01","notes":"thanks","number":"INV-0009","orderReference":"PO-9","periodEnd":"2026-01-31","periodStart":"2026-01-01","status":"sent","subtotal":"25.00","taxCurrencyCode":"GBP","taxExchangeRate":"0.86","taxTotal":"1.25","total":"26.25"})"},
                  {"payment", Json(payment()),
                   R"({"amount":"10.00","id":4,"invoiceId":9,"method":"bank","notes":"first part","paymentDate":"2026-02-10","reference":null})"},
                  {"payment input", Json(paymentInput()),
                   R"({"amount":"6.25","method":"cash","notes":"rest","paymentDate":"2026-02-11","reference":"R-1"})"},
                  {"invoice detail", Json(detail()),
                   R"({"invoice":{"amountCredited":"5.00","amountPaid":"10.00","amountRefunded":"1.50","balance":"16.25","buyerReference":"BR-9","currencyCode":"EUR","customerBillingAddress":"1 Lane","customerEmail":"ada@example.com","customerId":7,"customerName":"Ada Ltd","deliveryDate":"2026-01-30","dueDate":"2026-03-03","footerOverride":null,"id":9,"issueDate":"2026-02-01","notes":"thanks","number":"INV-0009","orderReference":"PO-9","periodEnd":"2026-01-31","periodStart":"2026-01-01","status":"sent","subtotal":"25.00","taxCurrencyCode":"GBP","taxExchangeRate":"0.86","taxTotal":"1.25","total":"26.25"},"lines":[{"description":"Hosting","discountPercent":"0","id":3,"invoiceId":9,"lineSubtotal":"25.00","lineTax":"1.25","lineTotal":"26.25","quantity":"2","taxLabel":"","taxRatePercent":"5","unitCode":"KGM","unitPrice":"12.50","vatCategory":"Z"}],"payments":[{"amount":"10.00","id":4,"invoiceId":9,"method":"bank","notes":"first part","paymentDate":"2026-02-10","reference":null}],"vatExemptions":[{"category":"E","reasonCode":"VATEX-EU-132","reasonText":"Exempt"}]})"},
                  {"invoice detail without lines or payments",
                   Json(invoices::Detail{invoice(), {}, {}}),
                   R"({"invoice":{"amountCredited":"5.00","amountPaid":"10.00","amountRefunded":"1.50","balance":"16.25","buyerReference":"BR-9","currencyCode":"EUR","customerBillingAddress":"1 Lane","customerEmail":"ada@example.com","customerId":7,"customerName":"Ada Ltd","deliveryDate":"2026-01-30","dueDate":"2026-03-03","footerOverride":null,"id":9,"issueDate":"2026-02-01","notes":"thanks","number":"INV-0009","orderReference":"PO-9","periodEnd":"2026-01-31","periodStart":"2026-01-01","status":"sent","subtotal":"25.00","taxCurrencyCode":"GBP","taxExchangeRate":"0.86","taxTotal":"1.25","total":"26.25"},"lines":[],"payments":[],"vatExemptions":[]})"},
                  {"invoice input", Json(invoiceInput()), R"({"buyerReference":"BR-1","currencyCode":"EUR","customerId":7,"deliveryDate":"2026-02-02","dueDate":"2026-03-03","footerOverride":"f","issueDate":"2026-02-01","lines":[{"description":"Design \"é\"","discountPercent":"10","quantity":"1.5","taxLabel":"VAT","taxRatePercent":"20","unitCode":"HUR","unitPrice":"100.00","vatCategory":"S"}],"notes":"n","orderReference":"PO-1","periodEnd":"2026-01-31","periodStart":"2026-01-01","status":"draft","taxCurrencyCode":"GBP","taxExchangeRate":"0.8571","vatExemptions":[{"category":"AE","reasonCode":"VATEX-EU-AE","reasonText":""}]})"},
                  {"invoice input without lines", Json(invoices::CreateInput{}),
                   R"({"buyerReference":"","currencyCode":"","customerId":0,"deliveryDate":"","dueDate":"","footerOverride":"","issueDate":"","lines":[],"notes":"","orderReference":"","periodEnd":"","periodStart":"","status":"","taxCurrencyCode":"","taxExchangeRate":"","vatExemptions":[]})"},
                  {"invoice filter", Json(invoiceFilter()),
                   R"({"customerId":7,"search":"ada","status":"paid"})"},
                  {"statement filter", Json(statementFilter()),
                   R"({"customerId":7,"fromDate":"2026-01-01","toDate":"2026-03-31"})"},
                  {"statement line", Json(statementLine()),
                   R"({"credit":"","date":"2026-02-01","debit":"26.25","description":"Invoice INV-0009","direction":"debit","reference":"INV-0009","runningBalance":"26.25"})"},
                  {"statement", Json(statement()),
                   R"({"closingBalance":"26.25","currencyCode":"EUR","customerAddress":"1 Lane","customerEmail":"ada@example.com","customerId":7,"customerName":"Ada Ltd","fromDate":"2026-01-01","generatedAt":"2026-04-01T09:00:00Z","lines":[{"credit":"","date":"2026-02-01","debit":"26.25","description":"Invoice INV-0009","direction":"debit","reference":"INV-0009","runningBalance":"26.25"}],"openingBalance":"0.00","otherCurrencyInvoices":2,"toDate":"2026-03-31","totalCredits":"0.00","totalDebits":"26.25"})"},
                  {"statement without lines", Json(statements::Statement{}),
                   R"({"closingBalance":"","currencyCode":"","customerAddress":"","customerEmail":"","customerId":0,"customerName":"","fromDate":"","generatedAt":"","lines":[],"openingBalance":"","otherCurrencyInvoices":0,"toDate":"","totalCredits":"","totalDebits":""})"},
                  {"company settings", Json(company()),
                   R"({"address":"1 Lane","addressCity":"ci","addressCountry":"GB","addressLine2":"l2","addressPostcode":"pc","addressStreet":"s","addressSubdivision":"sd","bankAccountHolder":"Ada","bankBic":"BIC1","bankIban":"GB29","email":"ada@example.com","logoPath":"/logo.png","name":"Ada Ltd","paymentDetails":"IBAN 1","paymentLinkUrl":"https://pay.example","phone":"+44","taxId":"GB123","vatId":"GB1","website":"https://ada.example"})"},
                  {"e-invoice settings", Json(einvoiceSettings()),
                   R"({"contactEmail":"jo@x.io","contactName":"Jo","contactPhone":"+44 1","defaultFormat":"facturx","endpointId":"123","endpointScheme":"0088"})"},
                  {"regional settings", Json(regional()),
                   R"({"dateFormat":"DD/MM/YYYY","defaultCurrency":"GBP","numberFormat":"1.234,56"})"},
                  {"invoice numbering", Json(numbering()),
                   R"({"creditNoteNext":3,"creditNotePadding":2,"creditNotePrefix":"KR/","defaultPaymentDays":14,"footerText":"Thank you","lockOnceSent":true,"next":12,"padding":4,"paymentCode":false,"prefix":"INV-"})"},
                  {"brand settings", Json(brand()),
                   R"({"accentColor":"#112233","logoSize":"large"})"},
                  {"update settings", Json(updates()), R"({"checkEnabled":true})"},
                  {"readiness gap", Json(gap("companyName")),
                   R"({"detail":"some detail","field":"companyName","label":"a label","tab":"company"})"},
                  {"readiness with gaps",
                   Json(settings::Readiness{false, {gap("companyName")}, {gap("paymentDetails")}}),
                   R"({"advisory":[{"detail":"some detail","field":"paymentDetails","label":"a label","tab":"company"}],"blocking":[{"detail":"some detail","field":"companyName","label":"a label","tab":"company"}],"canSend":false})"},
                  {"readiness without gaps", Json(settings::Readiness{true, {}, {}}),
                   R"({"advisory":null,"blocking":null,"canSend":true})"},
                  {"e-mail configuration", Json(emailConfig()),
                   R"({"encryption":"starttls","fromEmail":"ada@example.com","fromName":"Ada","hasPassword":true,"host":"smtp.example.com","port":587,"username":"ada"})"},
                  {"invoice e-mail", Json(sendInvoice()),
                   R"({"bodyText":"Hi","cc":"cc@example.com","einvoiceFormat":"","invoiceId":9,"subject":"Invoice","to":"bob@example.com"})"},
                  {"statement e-mail", Json(sendStatement()),
                   R"({"bodyText":"Hello","cc":"","filter":{"customerId":7,"fromDate":"2026-01-01","toDate":"2026-03-31"},"subject":"Statement","to":"bob@example.com"})"},
                  {"activity entry of a change", Json(entry(true)),
                   R"({"action":"update","after":"{\"status\":\"sent\"}","before":"{\"status\":\"draft\"}","entityType":"invoice","id":5,"summary":"Invoice INV-0009","timestamp":"2026-02-01T10:00:00Z"})"},
                  {"activity entry of a removal", Json(entry(false)),
                   R"({"action":"delete","before":"{\"status\":\"draft\"}","entityType":"invoice","id":5,"summary":"Invoice INV-0009","timestamp":"2026-02-01T10:00:00Z"})"},
                  {"application information",
                   Json(app::AppInfo{"1.2.3", "/data", "/data/ledgora.log", true, false}),
                   R"({"dataDir":"/data","inFlatpak":false,"logFile":"/data/ledgora.log","packageManaged":true,"version":"1.2.3"})"},
                  {"login item status", Json(loginitem::Status{false, "desktopSettings"}),
                   R"({"enabled":false,"managedBy":"desktopSettings"})"},
              };
  // Comparing the dumped text and not parsed JSON also catches changes in key order, escaping or
  // spacing. EXPECT lets the loop go on, so one run names every record that differs.
  for (const auto& c : cases) EXPECT_EQ(c.value.dump(), c.text) << c.record;
}

// Reading back what was sent loses nothing the JSON carries.
template <class T>
void expectRoundTrip(const char* record, const T& value) {
  // T must convert to Json and be readable by json::Decode; a record that is only ever sent cannot
  // be used here.
  Json sent(value);
  auto back = json::Decode<T>(sent);
  // A failed ASSERT leaves only this helper, so the calling test still goes on to the next record.
  // It also keeps the line below from reading an empty result.
  ASSERT_TRUE(back) << record << ": " << back.error().message;
  // Compares the two JSON values because members that are never sent come back at their defaults.
  // A line with position 2, for example, would differ as a struct although its JSON is the same. A
  // mistake made alike in writing and reading passes here; the fixed texts above catch that.
  EXPECT_EQ(Json(*back), sent) << record;
}

TEST(RecordJsonTest, RecordsReadBackWhatTheySend) {
  expectRoundTrip("invoice line input", lineInput());
  expectRoundTrip("invoice line", line());
  expectRoundTrip("invoice", invoice());
  // A default invoice has no footer override, so its null must read back as an empty optional and
  // not be refused as a wrong type.
  expectRoundTrip("invoice without optional texts", invoices::Invoice{});
  expectRoundTrip("payment", payment());
  expectRoundTrip("payment input", paymentInput());
  expectRoundTrip("invoice detail", detail());
  // The empty lists are sent as [] and must decode to empty lists again, the exemptions included.
  expectRoundTrip("invoice detail without lines or payments", invoices::Detail{invoice(), {}, {}});
  expectRoundTrip("invoice input", invoiceInput());
  expectRoundTrip("invoice filter", invoiceFilter());
  expectRoundTrip("statement filter", statementFilter());
  expectRoundTrip("company settings", company());
  expectRoundTrip("e-invoice settings", einvoiceSettings());
  expectRoundTrip("regional settings", regional());
  expectRoundTrip("invoice numbering", numbering());
  expectRoundTrip("brand settings", brand());
  expectRoundTrip("update settings", updates());
  expectRoundTrip("e-mail configuration", emailConfig());
  expectRoundTrip("invoice e-mail", sendInvoice());
  expectRoundTrip("statement e-mail", sendStatement());
}

// Records the page only sends: every key lands in its own member.
TEST(RecordJsonTest, RecordsThePageSendsAreReadKeyByKey) {
  // The JSON is written by hand and not made from a struct, so a misspelt key cannot cancel itself
  // out. The checks below cover all nineteen keys, and the values differ so that a key read into
  // the wrong member fails.
  auto in = json::Decode<customers::CreateInput>(Json::parse(
      R"({"code":"C-7","name":"Ada","email":"a@x.io","phone":"+44","billingAddress":"1 Lane",
          "defaultCurrencyCode":"GBP","paymentTermsDays":30,"notes":"n","addressStreet":"s",
          "addressLine2":"l2","addressPostcode":"pc","addressCity":"ci","addressSubdivision":"sd",
          "addressCountry":"GB","vatId":"GB1","buyerReference":"br","endpointScheme":"EM",
          "endpointId":"e@x.io","einvoiceFormat":"peppol"})"));
  ASSERT_TRUE(in) << in.error().message;
  EXPECT_EQ(in->code, "C-7");
  EXPECT_EQ(in->name, "Ada");
  EXPECT_EQ(in->email, "a@x.io");
  EXPECT_EQ(in->phone, "+44");
  EXPECT_EQ(in->billingAddress, "1 Lane");
  EXPECT_EQ(in->defaultCurrencyCode, "GBP");
  // The one number in the record: it must arrive as a whole number and not as text.
  EXPECT_EQ(in->paymentTermsDays, 30);
  EXPECT_EQ(in->notes, "n");
  EXPECT_EQ(in->addressStreet, "s");
  EXPECT_EQ(in->addressLine2, "l2");
  EXPECT_EQ(in->addressPostcode, "pc");
  EXPECT_EQ(in->addressCity, "ci");
  EXPECT_EQ(in->addressSubdivision, "sd");
  EXPECT_EQ(in->addressCountry, "GB");
  EXPECT_EQ(in->vatId, "GB1");
  EXPECT_EQ(in->buyerReference, "br");
  EXPECT_EQ(in->endpointScheme, "EM");
  EXPECT_EQ(in->endpointId, "e@x.io");
  EXPECT_EQ(in->einvoiceFormat, "peppol");

  // The flag is sent as true because false could not be told from a member the decoder left at its
  // default.
  auto filter =
      json::Decode<customers::ListFilter>(Json::parse(R"({"includeArchived":true,"search":"ad"})"));
  ASSERT_TRUE(filter) << filter.error().message;
  EXPECT_TRUE(filter->includeArchived);
  EXPECT_EQ(filter->search, "ad");

  // Starts from a company record already converted to JSON, which shows that the decoder goes down
  // into a nested object. The colour and size differ from those in brand().
  auto preview = json::Decode<pdf::BrandPreview>(
      Json{{"company", company()}, {"accentColor", "#445566"}, {"logoSize", "small"}});
  ASSERT_TRUE(preview) << preview.error().message;
  // One comparison of the JSON covers all the company's fields at once.
  EXPECT_EQ(Json(preview->company), Json(company()));
  EXPECT_EQ(preview->accentColor, "#445566");
  EXPECT_EQ(preview->logoSize, "small");

  // This is the direction in which a password does travel: the saved configuration comes in with
  // it, while emailConfig() goes out with a flag only. A new password and the request to clear it
  // are both present, and decoding keeps both without choosing between them.
  auto mail = json::Decode<email::SaveConfigInput>(Json::parse(
      R"({"clearPassword":true,"encryption":"tls","fromEmail":"ada@example.com","fromName":"Ada",
          "host":"smtp.example.com","password":"s3cret","port":465,"username":"ada"})"));
  ASSERT_TRUE(mail) << mail.error().message;
  EXPECT_EQ(mail->host, "smtp.example.com");
  EXPECT_EQ(mail->port, 465);
  EXPECT_EQ(mail->username, "ada");
  EXPECT_EQ(mail->password, "s3cret");
  EXPECT_EQ(mail->encryption, "tls");
  EXPECT_EQ(mail->fromName, "Ada");
  EXPECT_EQ(mail->fromEmail, "ada@example.com");
  EXPECT_TRUE(mail->clearPassword);
}

TEST(RecordJsonTest, BadFieldsAreNamedDownToTheNestedRecord) {
  // Each level puts its own name in front of the message from the level below. For the second case
  // the id reports "expected a whole number", then "field id", "item 1" and "field lines" are
  // added before it. Items count from 0, and the empty item 0 passes, so missing keys are no
  // error. A wrong value at the top has no name to add.
  const std::pair<Json, const char*> cases[] = {
      {Json::parse(R"({"invoice":{"notes":3}})"), "field invoice: field notes: expected text"},
      {Json::parse(R"({"lines":[{},{"id":"x"}]})"),
       "field lines: item 1: field id: expected a whole number"},
      {Json::parse(R"({"payments":{}})"), "field payments: expected a list"},
      {Json::parse(R"("detail")"), "expected an object"},
  };
  for (const auto& [input, message] : cases) {
    auto r = json::Decode<invoices::Detail>(input);
    // Stops at the first input that decodes after all, since there would be no error to read on
    // the next line.
    ASSERT_FALSE(r) << input;
    EXPECT_EQ(r.error().message, message) << input;
  }
  // A boolean must not pass as the number 1. The same naming of fields holds for a record type
  // from another module.
  auto nested =
      json::Decode<email::SendStatementInput>(Json::parse(R"({"filter":{"customerId":true}})"));
  ASSERT_FALSE(nested);
  EXPECT_EQ(nested.error().message, "field filter: field customerId: expected a whole number");
}

}  // namespace
}  // namespace ledgora
