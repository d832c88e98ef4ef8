/*
 * Maps the settings records to and from JSON and describes their shape for the schema. Each table
 * pairs JSON keys with members of one record, and the lines at the end hand that table to the JSON
 * layer. Records that are also received go through the LEDGORA_JSON_RECORD macro, while Gap and
 * Readiness have a hand-written writer and description because they only travel outwards. The key
 * strings are what the other side sees, so renaming one changes the interface even when the member
 * keeps its name.
 */
#include "settings/settings.h"

namespace ledgora::settings {

using json::Json;
using json::Key;

namespace {

constexpr json::Fields kCompany{
    Key("name", &CompanySettings::name),
    Key("email", &CompanySettings::email),
    Key("phone", &CompanySettings::phone),
    Key("address", &CompanySettings::address),
    Key("website", &CompanySettings::website),
    Key("taxId", &CompanySettings::taxId),
    Key("logoPath", &CompanySettings::logoPath),
    Key("paymentDetails", &CompanySettings::paymentDetails),
    Key("paymentLinkUrl", &CompanySettings::paymentLinkUrl),
    Key("addressStreet", &CompanySettings::addressStreet),
    Key("addressLine2", &CompanySettings::addressLine2),
    Key("addressPostcode", &CompanySettings::addressPostcode),
    Key("addressCity", &CompanySettings::addressCity),
    Key("addressSubdivision", &CompanySettings::addressSubdivision),
    Key("addressCountry", &CompanySettings::addressCountry),
    Key("vatId", &CompanySettings::vatId),
    Key("bankIban", &CompanySettings::bankIban),
    Key("bankBic", &CompanySettings::bankBic),
    Key("bankAccountHolder", &CompanySettings::bankAccountHolder),
};

constexpr json::Fields kEinvoice{
    Key("defaultFormat", &EinvoiceSettings::defaultFormat),
    Key("contactName", &EinvoiceSettings::contactName),
    Key("contactPhone", &EinvoiceSettings::contactPhone),
    Key("contactEmail", &EinvoiceSettings::contactEmail),
    Key("endpointScheme", &EinvoiceSettings::endpointScheme),
    Key("endpointId", &EinvoiceSettings::endpointId),
};

constexpr json::Fields kRegional{
    Key("dateFormat", &RegionalSettings::dateFormat),
    Key("defaultCurrency", &RegionalSettings::defaultCurrency),
    Key("numberFormat", &RegionalSettings::numberFormat),
};

// Both number series share this record: next and padding count invoices, and the creditNote keys
// hold the same trio for credit notes.
constexpr json::Fields kInvoiceNumber{
    Key("prefix", &InvoiceNumberConfig::prefix),
    Key("next", &InvoiceNumberConfig::next),
    Key("padding", &InvoiceNumberConfig::padding),
    Key("footerText", &InvoiceNumberConfig::footerText),
    Key("defaultPaymentDays", &InvoiceNumberConfig::defaultPaymentDays),
    Key("paymentCode", &InvoiceNumberConfig::paymentCode),
    Key("lockOnceSent", &InvoiceNumberConfig::lockOnceSent),
    Key("creditNotePrefix", &InvoiceNumberConfig::creditNotePrefix),
    Key("creditNoteNext", &InvoiceNumberConfig::creditNoteNext),
    Key("creditNotePadding", &InvoiceNumberConfig::creditNotePadding),
};

constexpr json::Fields kBrand{
    Key("accentColor", &BrandSettings::accentColor),
    Key("logoSize", &BrandSettings::logoSize),
};

constexpr json::Fields kUpdate{
    Key("checkEnabled", &UpdateSettings::checkEnabled),
};

// Readiness and its gaps are only sent.
constexpr json::Fields kGap{
    Key("field", &Gap::field),
    Key("label", &Gap::label),
    Key("detail", &Gap::detail),
    Key("tab", &Gap::tab),
};

// Readers of blocking and advisory must accept null, which is what an empty list becomes.
constexpr json::Fields kReadiness{
    Key("canSend", &Readiness::canSend),
    Key("blocking", &Readiness::blocking).NullWhenEmpty(),
    Key("advisory", &Readiness::advisory).NullWhenEmpty(),
};

}  // namespace

// A new editable record needs a table above and a line here; the string repeats the type's name,
// as in the Record calls below.
LEDGORA_JSON_RECORD(CompanySettings, kCompany, "CompanySettings")
LEDGORA_JSON_RECORD(EinvoiceSettings, kEinvoice, "EinvoiceSettings")
LEDGORA_JSON_RECORD(RegionalSettings, kRegional, "RegionalSettings")
LEDGORA_JSON_RECORD(InvoiceNumberConfig, kInvoiceNumber, "InvoiceNumberConfig")
LEDGORA_JSON_RECORD(BrandSettings, kBrand, "BrandSettings")
LEDGORA_JSON_RECORD(UpdateSettings, kUpdate, "UpdateSettings")
void to_json(Json& j, const Gap& v) {
  // The assignment replaces j as a whole, so nothing it held before survives.
  j = kGap.Write(v);
}
// The pointer is unnamed and never read: its type alone picks the overload, so no Gap has to
// exist.
json::Ordered Describe(json::Schema& schema, const Gap*) {
  return schema.Record("Gap", kGap);
}
void to_json(Json& j, const Readiness& v) {
  j = kReadiness.Write(v);
}
json::Ordered Describe(json::Schema& schema, const Readiness*) {
  return schema.Record("Readiness", kReadiness);
}

}  // namespace ledgora::settings
