/*
 * Maps the credit note records to and from JSON and describes them for the schema. Each table
 * names a struct's fields once, and the macro lines at the end build the conversions and the
 * description from it, so one edit changes them together. A struct member without a Key stays out
 * of the JSON, so a new member that must cross the bridge needs a line here too. The tables are
 * compile-time constants, so nothing has to be set up before a conversion runs.
 */
#include "creditnotes/records.h"

namespace ledgora::creditnotes {

using json::Json;
using json::Key;

namespace {

// Built from the same constants that code such as the refund check compares a status with, so a
// changed word changes here as well.
constexpr std::string_view kStatusWords[] = {kDraft, kIssued};
constexpr json::Choice kCreditNoteStatus{"CreditNoteStatus", kStatusWords};

// Carries no id and no computed totals, so a caller can't supply them; the totals appear only in
// the Line table below.
constexpr json::Fields kLineInput{
    Key("invoiceLineId", &LineInput::invoiceLineId)
        .Note("The invoice line it credits; 0 for a line of its own."),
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

// Line::position has no key: the order of the array carries it, so code that builds the list must
// keep the lines sorted.
constexpr json::Fields kLine{
    Key("id", &Line::id),
    Key("creditNoteId", &Line::creditNoteId),
    Key("invoiceLineId", &Line::invoiceLineId).Note("0 when it credits no invoice line."),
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

// createdAt and updatedAt are left out on purpose and stay on this side of the bridge.
// amountRefunded is derived: settleTx rewrites it from the refund rows whenever one is recorded or
// deleted.
constexpr json::Fields kCreditNote{
    Key("id", &CreditNote::id),
    Key("number", &CreditNote::number),
    Key("invoiceId", &CreditNote::invoiceId),
    Key("invoiceNumber", &CreditNote::invoiceNumber),
    Key("invoiceIssueDate", &CreditNote::invoiceIssueDate).Is(json::kDateText),
    Key("customerId", &CreditNote::customerId),
    Key("customerName", &CreditNote::customerName),
    Key("customerEmail", &CreditNote::customerEmail),
    Key("customerBillingAddress", &CreditNote::customerBillingAddress),
    Key("issueDate", &CreditNote::issueDate).Is(json::kDateText),
    Key("currencyCode", &CreditNote::currencyCode),
    Key("status", &CreditNote::status).OneOf(kCreditNoteStatus),
    Key("subtotal", &CreditNote::subtotal).Is(json::kDecimalText),
    Key("taxTotal", &CreditNote::taxTotal).Is(json::kDecimalText),
    Key("total", &CreditNote::total).Is(json::kDecimalText),
    Key("amountRefunded", &CreditNote::amountRefunded).Is(json::kDecimalText),
    Key("reason", &CreditNote::reason),
    Key("notes", &CreditNote::notes),
    Key("footerOverride", &CreditNote::footerOverride),
    Key("issuedAt", &CreditNote::issuedAt).Note("Empty while a draft."),
};

// The method, reference and notes are optional here, unlike in RefundInput, because a stored
// refund may have none.
constexpr json::Fields kRefund{
    Key("id", &Refund::id),
    Key("creditNoteId", &Refund::creditNoteId),
    Key("refundDate", &Refund::refundDate).Is(json::kDateText),
    Key("amount", &Refund::amount).Is(json::kDecimalText),
    Key("method", &Refund::method),
    Key("reference", &Refund::reference),
    Key("notes", &Refund::notes),
};

// Plain text where Refund has optionals: a method, reference or notes that is empty or only spaces
// counts as none, and optionalText makes that change on insert.
constexpr json::Fields kRefundInput{
    Key("refundDate", &RefundInput::refundDate).Is(json::kDateText),
    Key("amount", &RefundInput::amount).Is(json::kDecimalText),
    Key("method", &RefundInput::method),
    Key("reference", &RefundInput::reference),
    Key("notes", &RefundInput::notes),
};

// Empty lists stay arrays: the interface never has to guard them.
constexpr json::Fields kDetail{
    Key("creditNote", &Detail::creditNote),
    Key("lines", &Detail::lines),
    Key("refunds", &Detail::refunds),
    Key("vatExemptions", &Detail::vatExemptions),
};

// Has no currency or customer key, so a caller can't choose either here; the credit note's
// currency is its invoice's.
constexpr json::Fields kCreateInput{
    Key("invoiceId", &CreateInput::invoiceId),
    Key("full", &CreateInput::full)
        .Note("Credit in full: every invoice line copied, lines ignored."),
    Key("issueDate", &CreateInput::issueDate).Is(json::kDateText).Note("Empty: today."),
    Key("reason", &CreateInput::reason),
    Key("notes", &CreateInput::notes),
    Key("footerOverride", &CreateInput::footerOverride),
    Key("lines", &CreateInput::lines),
    Key("vatExemptions", &CreateInput::vatExemptions),
};

// The status isn't limited to kCreditNoteStatus, since the empty text, which is not one of its
// words, asks for every status.
constexpr json::Fields kListFilter{
    Key("status", &ListFilter::status),
    Key("customerId", &ListFilter::customerId),
    Key("invoiceId", &ListFilter::invoiceId),
    Key("search", &ListFilter::search),
};

// Holds bare CreditNote records, so lines and refunds are not part of a page; they come with
// Detail.
constexpr json::Fields kPage{
    Key("total", &Page::total),
    Key("creditNotes", &Page::creditNotes),
};

}  // namespace

// The last argument is the name in the schema, where short C++ names such as Line would lose the
// namespace that sets them apart.
LEDGORA_JSON_RECORD(LineInput, kLineInput, "CreditNoteLineInput")
LEDGORA_JSON_RECORD(Line, kLine, "CreditNoteLine")
LEDGORA_JSON_RECORD(CreditNote, kCreditNote, "CreditNote")
LEDGORA_JSON_RECORD(Refund, kRefund, "CreditNoteRefund")
LEDGORA_JSON_RECORD(RefundInput, kRefundInput, "CreditNoteRefundInput")
LEDGORA_JSON_RECORD(Detail, kDetail, "CreditNoteDetail")
LEDGORA_JSON_RECORD(CreateInput, kCreateInput, "CreditNoteInput")
LEDGORA_JSON_RECORD(ListFilter, kListFilter, "CreditNoteFilter")
void to_json(Json& j, const Page& v) {
  // Page goes without the macro because it is only written and described: the header declares no
  // Read for it.
  j = kPage.Write(v);
}
json::Ordered Describe(json::Schema& schema, const Page*) {
  return schema.Record("CreditNotePage", kPage);
}

}  // namespace ledgora::creditnotes
