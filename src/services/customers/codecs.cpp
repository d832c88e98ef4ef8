/*
 * Writes customers and customer pages as JSON and reads the customer input and list filter from
 * it. Each type has one table pairing JSON keys with members, and both the conversion and the
 * Describe function use that table, so the published schema cannot drift from the data. The
 * pointer arguments of Describe only select the overload and are never read.
 */
#include "customers/customers.h"

namespace ledgora::customers {

using json::Json;
using json::Key;

namespace {

// Sent only; creation and change times stay in the database.
constexpr json::Fields kCustomer{
    Key("id", &Customer::id),
    Key("code", &Customer::code),
    Key("name", &Customer::name),
    Key("email", &Customer::email),
    Key("phone", &Customer::phone),
    Key("billingAddress", &Customer::billingAddress),
    Key("defaultCurrencyCode", &Customer::defaultCurrencyCode),
    Key("paymentTermsDays", &Customer::paymentTermsDays),
    Key("notes", &Customer::notes),
    Key("isArchived", &Customer::isArchived),
    Key("addressStreet", &Customer::addressStreet),
    Key("addressLine2", &Customer::addressLine2),
    Key("addressPostcode", &Customer::addressPostcode),
    Key("addressCity", &Customer::addressCity),
    Key("addressSubdivision", &Customer::addressSubdivision),
    Key("addressCountry", &Customer::addressCountry),
    Key("vatId", &Customer::vatId),
    Key("buyerReference", &Customer::buyerReference),
    Key("endpointScheme", &Customer::endpointScheme),
    Key("endpointId", &Customer::endpointId),
    Key("einvoiceFormat", &Customer::einvoiceFormat),
};

// Read only: what the page sends to create or change a customer, and to list.
constexpr json::Fields kCreateInput{
    Key("code", &CreateInput::code),
    Key("name", &CreateInput::name),
    Key("email", &CreateInput::email),
    Key("phone", &CreateInput::phone),
    Key("billingAddress", &CreateInput::billingAddress),
    Key("defaultCurrencyCode", &CreateInput::defaultCurrencyCode),
    Key("paymentTermsDays", &CreateInput::paymentTermsDays),
    Key("notes", &CreateInput::notes),
    Key("addressStreet", &CreateInput::addressStreet),
    Key("addressLine2", &CreateInput::addressLine2),
    Key("addressPostcode", &CreateInput::addressPostcode),
    Key("addressCity", &CreateInput::addressCity),
    Key("addressSubdivision", &CreateInput::addressSubdivision),
    Key("addressCountry", &CreateInput::addressCountry),
    Key("vatId", &CreateInput::vatId),
    Key("buyerReference", &CreateInput::buyerReference),
    Key("endpointScheme", &CreateInput::endpointScheme),
    Key("endpointId", &CreateInput::endpointId),
    Key("einvoiceFormat", &CreateInput::einvoiceFormat),
};

// Offset and limit are not part of the filter; ListPage takes them as arguments of their own.
constexpr json::Fields kListFilter{
    Key("includeArchived", &ListFilter::includeArchived),
    Key("search", &ListFilter::search),
};

// The total counts the whole result, while customers holds one page of it.
constexpr json::Fields kPage{
    Key("total", &Page::total),
    Key("customers", &Page::customers),
};

}  // namespace

// The activity trail's before and after records are made through this conversion too, so a key
// added to or removed from kCustomer also changes what is logged.
void to_json(Json& j, const Customer& c) {
  j = kCustomer.Write(c);
}
json::Ordered Describe(json::Schema& schema, const Customer*) {
  return schema.Record("Customer", kCustomer);
}
// The table has no id and no archived flag, so input cannot set either; archiving goes through
// Service::SetArchived.
void Read(const Json& j, CreateInput& in) {
  kCreateInput.Read(j, in);
}
// The schema calls this type CustomerInput, a name that differs from the C++ one, so renaming the
// struct leaves the schema alone.
json::Ordered Describe(json::Schema& schema, const CreateInput*) {
  return schema.Record("CustomerInput", kCreateInput);
}
void Read(const Json& j, ListFilter& f) {
  kListFilter.Read(j, f);
}
json::Ordered Describe(json::Schema& schema, const ListFilter*) {
  return schema.Record("CustomerFilter", kListFilter);
}
void to_json(Json& j, const Page& p) {
  j = kPage.Write(p);
}
json::Ordered Describe(json::Schema& schema, const Page*) {
  return schema.Record("CustomerPage", kPage);
}

}  // namespace ledgora::customers
