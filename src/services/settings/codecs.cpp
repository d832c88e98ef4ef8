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
};

constexpr json::Fields kRegional{
    Key("dateFormat", &RegionalSettings::dateFormat),
    Key("defaultCurrency", &RegionalSettings::defaultCurrency),
    Key("numberFormat", &RegionalSettings::numberFormat),
};

constexpr json::Fields kInvoiceNumber{
    Key("prefix", &InvoiceNumberConfig::prefix),
    Key("next", &InvoiceNumberConfig::next),
    Key("padding", &InvoiceNumberConfig::padding),
    Key("footerText", &InvoiceNumberConfig::footerText),
    Key("defaultPaymentDays", &InvoiceNumberConfig::defaultPaymentDays),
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

constexpr json::Fields kReadiness{
    Key("canSend", &Readiness::canSend),
    Key("blocking", &Readiness::blocking).NullWhenEmpty(),
    Key("advisory", &Readiness::advisory).NullWhenEmpty(),
};

}  // namespace

void to_json(Json& j, const CompanySettings& v) {
  j = kCompany.Write(v);
}
void Read(const Json& j, CompanySettings& v) {
  kCompany.Read(j, v);
}
json::Ordered Describe(json::Schema& schema, const CompanySettings*) {
  return schema.Record("CompanySettings", kCompany);
}
void to_json(Json& j, const RegionalSettings& v) {
  j = kRegional.Write(v);
}
void Read(const Json& j, RegionalSettings& v) {
  kRegional.Read(j, v);
}
json::Ordered Describe(json::Schema& schema, const RegionalSettings*) {
  return schema.Record("RegionalSettings", kRegional);
}
void to_json(Json& j, const InvoiceNumberConfig& v) {
  j = kInvoiceNumber.Write(v);
}
void Read(const Json& j, InvoiceNumberConfig& v) {
  kInvoiceNumber.Read(j, v);
}
json::Ordered Describe(json::Schema& schema, const InvoiceNumberConfig*) {
  return schema.Record("InvoiceNumberConfig", kInvoiceNumber);
}
void to_json(Json& j, const BrandSettings& v) {
  j = kBrand.Write(v);
}
void Read(const Json& j, BrandSettings& v) {
  kBrand.Read(j, v);
}
json::Ordered Describe(json::Schema& schema, const BrandSettings*) {
  return schema.Record("BrandSettings", kBrand);
}
void to_json(Json& j, const UpdateSettings& v) {
  j = kUpdate.Write(v);
}
void Read(const Json& j, UpdateSettings& v) {
  kUpdate.Read(j, v);
}
json::Ordered Describe(json::Schema& schema, const UpdateSettings*) {
  return schema.Record("UpdateSettings", kUpdate);
}
void to_json(Json& j, const Gap& v) {
  j = kGap.Write(v);
}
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
