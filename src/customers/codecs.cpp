/*
 * Translates customer data between C++ structs and JSON: to_json builds the outgoing object, and
 * the Read overloads fill a create request and a list filter from incoming ones. The key strings
 * are the wire names, so changing one changes what callers must send or will receive.
 */
#include "customers/customers.h"

namespace ledgora::customers {

using json::Field;
using json::Json;
using json::OptionalToJson;

void to_json(Json& j, const Customer& c) {
  j = Json{{"id", c.id},
           {"code", OptionalToJson(c.code)},
           {"name", c.name},
           {"email", OptionalToJson(c.email)},
           {"phone", OptionalToJson(c.phone)},
           {"billingAddress", OptionalToJson(c.billingAddress)},
           {"defaultCurrencyCode", c.defaultCurrencyCode},
           {"paymentTermsDays", c.paymentTermsDays},
           {"notes", OptionalToJson(c.notes)},
           {"isArchived", c.isArchived}};
}

// Reads no id or isArchived, so a create request cannot set them here.
void Read(const Json& j, CreateInput& in) {
  Field(j, "code", in.code);
  Field(j, "name", in.name);
  Field(j, "email", in.email);
  Field(j, "phone", in.phone);
  Field(j, "billingAddress", in.billingAddress);
  Field(j, "defaultCurrencyCode", in.defaultCurrencyCode);
  Field(j, "paymentTermsDays", in.paymentTermsDays);
  Field(j, "notes", in.notes);
}

void Read(const Json& j, ListFilter& f) {
  Field(j, "includeArchived", f.includeArchived);
  Field(j, "search", f.search);
}

}  // namespace ledgora::customers
