/*
 * Maps the invoice records to and from JSON and describes their shape for a schema. Each constexpr
 * table pairs a JSON key with a pointer to a struct member, and the registrations at the end tie a
 * table to its type and its schema name. A member without a Key isn't carried, so a new struct
 * field needs an entry here as well. The key strings are what the other side of the bridge sees:
 * renaming one changes the format even though the C++ still compiles.
 */
#include "invoices/records.h"

namespace ledgora::invoices {

using json::Json;
using json::Key;

namespace {

// A status added to records.h has to be listed here too, or the choice used by kInvoice won't
// include it.
constexpr std::string_view kStatusWords[] = {kDraft, kSent, kOverdue, kPaid, kVoid};
constexpr json::Choice kInvoiceStatus{"InvoiceStatus", kStatusWords};

// Has no subtotal, tax or total: those are worked out by lineFigures, so a sender can't set them.
// The notes put the meaning of an empty code into the description; a line at rate 20 with no
// category, for example, counts as "S".
constexpr json::Fields kLineInput{
    Key("description", &LineInput::description),
    Key("quantity", &LineInput::quantity).Is(json::kDecimalText),
    Key("unitPrice", &LineInput::unitPrice).Is(json::kDecimalText),
    Key("discountPercent", &LineInput::discountPercent).Is(json::kDecimalText),
    Key("taxLabel", &LineInput::taxLabel),
    Key("taxRatePercent", &LineInput::taxRatePercent).Is(json::kDecimalText),
    Key("unitCode", &LineInput::unitCode).Note("Empty means \"C62\" (one)."),
    Key("vatCategory", &LineInput::vatCategory)
        .Note("Empty: taken from the rate (above 0 is \"S\")."),
};

// Carries the three stored figures next to the inputs they came from, so a reader can show them
// without repeating the rounding. As position is left out, the array order must be kept.
constexpr json::Fields kLine{
    Key("id", &Line::id),
    Key("invoiceId", &Line::invoiceId),
    Key("description", &Line::description),
    Key("quantity", &Line::quantity).Is(json::kDecimalText),
    Key("unitPrice", &Line::unitPrice).Is(json::kDecimalText),
    Key("discountPercent", &Line::discountPercent).Is(json::kDecimalText),
    Key("taxLabel", &Line::taxLabel),
    Key("taxRatePercent", &Line::taxRatePercent).Is(json::kDecimalText),
    Key("lineSubtotal", &Line::lineSubtotal).Is(json::kDecimalText),
    Key("lineTax", &Line::lineTax).Is(json::kDecimalText),
    Key("lineTotal", &Line::lineTotal).Is(json::kDecimalText),
    Key("unitCode", &Line::unitCode),
    Key("vatCategory", &Line::vatCategory),
};

// Used in both directions, inside kDetail and kCreateInput, so a change of key affects what is
// sent as well as what is accepted.
constexpr json::Fields kVatExemption{
    Key("category", &VatExemption::category),
    Key("reasonCode", &VatExemption::reasonCode),
    Key("reasonText", &VatExemption::reasonText),
};

// The amounts from subtotal to balance are the ones recomputeTotals writes, and balance can be
// negative. The notes and footerOverride members are optional, whereas the e-invoice fields are
// plain strings that use empty for absent. The two timestamps have no key and so stay on this
// side.
constexpr json::Fields kInvoice{
    Key("id", &Invoice::id),
    Key("number", &Invoice::number),
    Key("customerId", &Invoice::customerId),
    Key("customerName", &Invoice::customerName),
    Key("customerEmail", &Invoice::customerEmail),
    Key("customerBillingAddress", &Invoice::customerBillingAddress),
    Key("issueDate", &Invoice::issueDate).Is(json::kDateText),
    Key("dueDate", &Invoice::dueDate).Is(json::kDateText),
    Key("currencyCode", &Invoice::currencyCode),
    Key("status", &Invoice::status).OneOf(kInvoiceStatus),
    Key("subtotal", &Invoice::subtotal).Is(json::kDecimalText),
    Key("taxTotal", &Invoice::taxTotal).Is(json::kDecimalText),
    Key("total", &Invoice::total).Is(json::kDecimalText),
    Key("amountPaid", &Invoice::amountPaid).Is(json::kDecimalText),
    Key("amountCredited", &Invoice::amountCredited).Is(json::kDecimalText),
    Key("amountRefunded", &Invoice::amountRefunded).Is(json::kDecimalText),
    Key("balance", &Invoice::balance).Is(json::kDecimalText),
    Key("notes", &Invoice::notes),
    Key("footerOverride", &Invoice::footerOverride),
    Key("buyerReference", &Invoice::buyerReference),
    Key("orderReference", &Invoice::orderReference),
    Key("deliveryDate", &Invoice::deliveryDate).Is(json::kDateText),
    Key("periodStart", &Invoice::periodStart).Is(json::kDateText),
    Key("periodEnd", &Invoice::periodEnd).Is(json::kDateText),
    Key("taxCurrencyCode", &Invoice::taxCurrencyCode),
    Key("taxExchangeRate", &Invoice::taxExchangeRate).Is(json::kDecimalText),
};

// Method, reference and notes are optional members here but plain strings in PaymentInput, so the
// two tables aren't interchangeable.
constexpr json::Fields kPayment{
    Key("id", &Payment::id),
    Key("invoiceId", &Payment::invoiceId),
    Key("paymentDate", &Payment::paymentDate).Is(json::kDateText),
    Key("amount", &Payment::amount).Is(json::kDecimalText),
    Key("method", &Payment::method),
    Key("reference", &Payment::reference),
    Key("notes", &Payment::notes),
};

// Names no invoice and no payment id, so the invoice being paid has to be given separately from
// this record.
constexpr json::Fields kPaymentInput{
    Key("paymentDate", &PaymentInput::paymentDate).Is(json::kDateText),
    Key("amount", &PaymentInput::amount).Is(json::kDecimalText),
    Key("method", &PaymentInput::method),
    Key("reference", &PaymentInput::reference),
    Key("notes", &PaymentInput::notes),
};

// Empty lists stay arrays: the interface never has to guard them.
constexpr json::Fields kDetail{
    Key("invoice", &Detail::invoice),
    Key("lines", &Detail::lines),
    Key("payments", &Detail::payments),
    Key("vatExemptions", &Detail::vatExemptions),
};

// Takes LineInput records, not stored lines, and has no keys for the invoice number, totals or
// balance. Status is plain text here, without the list of choices kInvoice attaches, so this table
// doesn't itself restrict the word.
constexpr json::Fields kCreateInput{
    Key("customerId", &CreateInput::customerId),
    Key("issueDate", &CreateInput::issueDate).Is(json::kDateText),
    Key("dueDate", &CreateInput::dueDate).Is(json::kDateText),
    Key("currencyCode", &CreateInput::currencyCode),
    Key("status", &CreateInput::status),
    Key("notes", &CreateInput::notes),
    Key("footerOverride", &CreateInput::footerOverride),
    Key("lines", &CreateInput::lines),
    Key("buyerReference", &CreateInput::buyerReference),
    Key("orderReference", &CreateInput::orderReference),
    Key("deliveryDate", &CreateInput::deliveryDate).Is(json::kDateText),
    Key("periodStart", &CreateInput::periodStart).Is(json::kDateText),
    Key("periodEnd", &CreateInput::periodEnd).Is(json::kDateText),
    Key("taxCurrencyCode", &CreateInput::taxCurrencyCode),
    Key("taxExchangeRate", &CreateInput::taxExchangeRate).Is(json::kDecimalText),
    Key("vatExemptions", &CreateInput::vatExemptions),
};

// Status has no list of choices: the empty string, which selects every status, isn't among
// kStatusWords.
constexpr json::Fields kListFilter{
    Key("status", &ListFilter::status),
    Key("customerId", &ListFilter::customerId),
    Key("search", &ListFilter::search),
};

// The total can exceed the length of the invoices array, so a reader shouldn't count the array to
// size the list.
constexpr json::Fields kPage{
    Key("total", &Page::total),
    Key("invoices", &Page::invoices),
};

}  // namespace

// The last argument is the public record name. Detail, CreateInput and ListFilter get longer names
// there, since their C++ names rely on the namespace to say they concern invoices.
LEDGORA_JSON_RECORD(LineInput, kLineInput, "LineInput")
LEDGORA_JSON_RECORD(Line, kLine, "Line")
LEDGORA_JSON_RECORD(VatExemption, kVatExemption, "VatExemption")
LEDGORA_JSON_RECORD(Invoice, kInvoice, "Invoice")
LEDGORA_JSON_RECORD(Payment, kPayment, "Payment")
LEDGORA_JSON_RECORD(PaymentInput, kPaymentInput, "PaymentInput")
LEDGORA_JSON_RECORD(Detail, kDetail, "InvoiceDetail")
LEDGORA_JSON_RECORD(CreateInput, kCreateInput, "InvoiceInput")
LEDGORA_JSON_RECORD(ListFilter, kListFilter, "InvoiceFilter")
void to_json(Json& j, const Page& v) {
  // Page is written out by hand because it goes one way: records.h declares no Read for it, unlike
  // the records registered above.
  j = kPage.Write(v);
}
// The pointer is unnamed and unused; its type alone selects this overload.
json::Ordered Describe(json::Schema& schema, const Page*) {
  return schema.Record("InvoicePage", kPage);
}

}  // namespace ledgora::invoices
