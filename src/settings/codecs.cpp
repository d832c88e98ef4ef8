/*
 * Converts the settings groups to and from JSON by hand, with a to_json that builds a whole object
 * and a Read that takes the same keys one at a time through json::Field. The key strings are
 * repeated in both, so a new or renamed setting must be changed in the pair together, or it is
 * written under one name and looked for under another. Gap and Readiness have just the writing
 * half here.
 */
#include "settings/settings.h"

namespace ledgora::settings {

using json::Field;
using json::Json;

void to_json(Json& j, const CompanySettings& v) {
  // Each inner list is a pair that starts with a string, which is what makes the JSON library
  // build an object here and not an array.
  j = Json{{"name", v.name},       {"email", v.email},       {"phone", v.phone},
           {"address", v.address}, {"website", v.website},   {"taxId", v.taxId},
           {"logoPath", v.logoPath}, {"paymentDetails", v.paymentDetails},
           {"paymentLinkUrl", v.paymentLinkUrl}};
}

void Read(const Json& j, CompanySettings& v) {
  Field(j, "name", v.name);
  Field(j, "email", v.email);
  Field(j, "phone", v.phone);
  Field(j, "address", v.address);
  Field(j, "website", v.website);
  Field(j, "taxId", v.taxId);
  Field(j, "logoPath", v.logoPath);
  Field(j, "paymentDetails", v.paymentDetails);
  Field(j, "paymentLinkUrl", v.paymentLinkUrl);
}

void to_json(Json& j, const RegionalSettings& v) {
  j = Json{{"dateFormat", v.dateFormat},
           {"defaultCurrency", v.defaultCurrency},
           {"numberFormat", v.numberFormat}};
}

void Read(const Json& j, RegionalSettings& v) {
  Field(j, "dateFormat", v.dateFormat);
  Field(j, "defaultCurrency", v.defaultCurrency);
  Field(j, "numberFormat", v.numberFormat);
}

void to_json(Json& j, const InvoiceNumberConfig& v) {
  j = Json{{"prefix", v.prefix},
           {"next", v.next},
           {"padding", v.padding},
           {"footerText", v.footerText},
           {"defaultPaymentDays", v.defaultPaymentDays}};
}

void Read(const Json& j, InvoiceNumberConfig& v) {
  Field(j, "prefix", v.prefix);
  Field(j, "next", v.next);
  Field(j, "padding", v.padding);
  Field(j, "footerText", v.footerText);
  Field(j, "defaultPaymentDays", v.defaultPaymentDays);
}

void to_json(Json& j, const BrandSettings& v) {
  j = Json{{"accentColor", v.accentColor}, {"logoSize", v.logoSize}};
}

void Read(const Json& j, BrandSettings& v) {
  Field(j, "accentColor", v.accentColor);
  Field(j, "logoSize", v.logoSize);
}

// Both sets of braces are needed with a single member: Json{"checkEnabled", true} would be a
// two-element array, not an object.
void to_json(Json& j, const UpdateSettings& v) { j = Json{{"checkEnabled", v.checkEnabled}}; }

void Read(const Json& j, UpdateSettings& v) { Field(j, "checkEnabled", v.checkEnabled); }

void to_json(Json& j, const Gap& v) {
  j = Json{{"field", v.field}, {"label", v.label}, {"detail", v.detail}, {"tab", v.tab}};
}

void to_json(Json& j, const Readiness& v) {
  j = Json{{"canSend", v.canSend},
           {"blocking", json::ListOrNull(v.blocking)},
           {"advisory", json::ListOrNull(v.advisory)}};
}

}  // namespace ledgora::settings
