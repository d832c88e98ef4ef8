/*
 * Converts the invoice records to JSON and back, with one to_json and one Read per record. Each
 * pair spells the same keys as string literals, which the compiler can't compare, so a key renamed
 * on one side alone would no longer round-trip. No amount is computed or compared here: totals and
 * balances pass through as the record or the JSON holds them. Detail and CreateInput also hold
 * lists, which they write element by element through the element's own to_json.
 */
#include "invoices/records.h"

namespace ledgora::invoices {

using json::Field;
using json::Json;
using json::OptionalToJson;

// These six keys appear again in Line's pair, so renaming one for both records means changing four
// functions.
void to_json(Json& j, const LineInput& v) {
  j = Json{{"description", v.description},         {"quantity", v.quantity},
           {"unitPrice", v.unitPrice},             {"discountPercent", v.discountPercent},
           {"taxLabel", v.taxLabel},               {"taxRatePercent", v.taxRatePercent}};
}

void Read(const Json& j, LineInput& v) {
  Field(j, "description", v.description);
  Field(j, "quantity", v.quantity);
  Field(j, "unitPrice", v.unitPrice);
  Field(j, "discountPercent", v.discountPercent);
  Field(j, "taxLabel", v.taxLabel);
  Field(j, "taxRatePercent", v.taxRatePercent);
}

// Repeats LineInput's keys and adds two ids and three amounts. lineTotal is written as stored, not
// summed here from lineSubtotal and lineTax.
void to_json(Json& j, const Line& v) {
  j = Json{{"id", v.id},
           {"invoiceId", v.invoiceId},
           {"description", v.description},
           {"quantity", v.quantity},
           {"unitPrice", v.unitPrice},
           {"discountPercent", v.discountPercent},
           {"taxLabel", v.taxLabel},
           {"taxRatePercent", v.taxRatePercent},
           {"lineSubtotal", v.lineSubtotal},
           {"lineTax", v.lineTax},
           {"lineTotal", v.lineTotal}};
}

void Read(const Json& j, Line& v) {
  Field(j, "id", v.id);
  Field(j, "invoiceId", v.invoiceId);
  Field(j, "description", v.description);
  Field(j, "quantity", v.quantity);
  Field(j, "unitPrice", v.unitPrice);
  Field(j, "discountPercent", v.discountPercent);
  Field(j, "taxLabel", v.taxLabel);
  Field(j, "taxRatePercent", v.taxRatePercent);
  Field(j, "lineSubtotal", v.lineSubtotal);
  Field(j, "lineTax", v.lineTax);
  Field(j, "lineTotal", v.lineTotal);
}

// notes and footerOverride go through OptionalToJson, while the other fields are written directly.
// Another field of that optional kind needs the same wrapper.
void to_json(Json& j, const Invoice& v) {
  j = Json{{"id", v.id},
           {"number", v.number},
           {"customerId", v.customerId},
           {"customerName", v.customerName},
           {"customerEmail", v.customerEmail},
           {"customerBillingAddress", v.customerBillingAddress},
           {"issueDate", v.issueDate},
           {"dueDate", v.dueDate},
           {"currencyCode", v.currencyCode},
           {"status", v.status},
           {"subtotal", v.subtotal},
           {"taxTotal", v.taxTotal},
           {"total", v.total},
           {"amountPaid", v.amountPaid},
           {"balance", v.balance},
           {"notes", OptionalToJson(v.notes)},
           {"footerOverride", OptionalToJson(v.footerOverride)}};
}

void Read(const Json& j, Invoice& v) {
  Field(j, "id", v.id);
  Field(j, "number", v.number);
  Field(j, "customerId", v.customerId);
  Field(j, "customerName", v.customerName);
  Field(j, "customerEmail", v.customerEmail);
  Field(j, "customerBillingAddress", v.customerBillingAddress);
  Field(j, "issueDate", v.issueDate);
  Field(j, "dueDate", v.dueDate);
  Field(j, "currencyCode", v.currencyCode);
  Field(j, "status", v.status);
  Field(j, "subtotal", v.subtotal);
  Field(j, "taxTotal", v.taxTotal);
  Field(j, "total", v.total);
  Field(j, "amountPaid", v.amountPaid);
  Field(j, "balance", v.balance);
  // The reading side needs no counterpart to OptionalToJson: these two go to Field like the rest.
  Field(j, "notes", v.notes);
  Field(j, "footerOverride", v.footerOverride);
}

void to_json(Json& j, const Payment& v) {
  j = Json{{"id", v.id},
           {"invoiceId", v.invoiceId},
           {"paymentDate", v.paymentDate},
           {"amount", v.amount},
           {"method", OptionalToJson(v.method)},
           {"reference", OptionalToJson(v.reference)},
           {"notes", OptionalToJson(v.notes)}};
}

void Read(const Json& j, Payment& v) {
  Field(j, "id", v.id);
  Field(j, "invoiceId", v.invoiceId);
  Field(j, "paymentDate", v.paymentDate);
  Field(j, "amount", v.amount);
  Field(j, "method", v.method);
  Field(j, "reference", v.reference);
  Field(j, "notes", v.notes);
}

// Has no ids, so the invoice that the payment belongs to must be given separately. Unlike in
// Payment, method, reference and notes are written without OptionalToJson.
void to_json(Json& j, const PaymentInput& v) {
  j = Json{{"paymentDate", v.paymentDate},
           {"amount", v.amount},
           {"method", v.method},
           {"reference", v.reference},
           {"notes", v.notes}};
}

void Read(const Json& j, PaymentInput& v) {
  Field(j, "paymentDate", v.paymentDate);
  Field(j, "amount", v.amount);
  Field(j, "method", v.method);
  Field(j, "reference", v.reference);
  Field(j, "notes", v.notes);
}

void to_json(Json& j, const Detail& v) {
  // Empty lists stay arrays: the interface never has to guard them.
  Json lines = Json::array();
  // push_back turns each line into JSON through the to_json for Line above, so a key changed there
  // changes here too.
  for (const auto& l : v.lines) lines.push_back(l);
  Json payments = Json::array();
  for (const auto& p : v.payments) payments.push_back(p);
  j = Json{{"invoice", v.invoice}, {"lines", std::move(lines)}, {"payments", std::move(payments)}};
}

// Hands the nested invoice and both lists to Field whole, under the same three keys that to_json
// writes.
void Read(const Json& j, Detail& v) {
  Field(j, "invoice", v.invoice);
  Field(j, "lines", v.lines);
  Field(j, "payments", v.payments);
}

void to_json(Json& j, const CreateInput& v) {
  // As in Detail, starting from an explicit array makes an input without lines write [] and not
  // null.
  Json lines = Json::array();
  for (const auto& l : v.lines) lines.push_back(l);
  j = Json{{"customerId", v.customerId},
           {"issueDate", v.issueDate},
           {"dueDate", v.dueDate},
           {"currencyCode", v.currencyCode},
           {"status", v.status},
           {"notes", v.notes},
           {"footerOverride", v.footerOverride},
           {"lines", std::move(lines)}};
}

// Reads no id, number or totals, so whoever turns this input into an Invoice has to supply them.
void Read(const Json& j, CreateInput& v) {
  Field(j, "customerId", v.customerId);
  Field(j, "issueDate", v.issueDate);
  Field(j, "dueDate", v.dueDate);
  Field(j, "currencyCode", v.currencyCode);
  Field(j, "status", v.status);
  Field(j, "notes", v.notes);
  Field(j, "footerOverride", v.footerOverride);
  Field(j, "lines", v.lines);
}

// The search text is passed on as given; any folding for comparison has to happen later.
void to_json(Json& j, const ListFilter& v) {
  j = Json{{"status", v.status}, {"customerId", v.customerId}, {"search", v.search}};
}

void Read(const Json& j, ListFilter& v) {
  Field(j, "status", v.status);
  Field(j, "customerId", v.customerId);
  Field(j, "search", v.search);
}

}  // namespace ledgora::invoices
