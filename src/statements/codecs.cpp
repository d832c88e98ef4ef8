#include "statements/statements.h"

namespace ledgora::statements {

using json::Field;
using json::Json;

void to_json(Json& j, const Filter& v) {
  j = Json{{"customerId", v.customerId}, {"fromDate", v.fromDate}, {"toDate", v.toDate}};
}

void Read(const Json& j, Filter& v) {
  Field(j, "customerId", v.customerId);
  Field(j, "fromDate", v.fromDate);
  Field(j, "toDate", v.toDate);
}

void to_json(Json& j, const Line& v) {
  j = Json{{"date", v.date},           {"reference", v.reference}, {"description", v.description},
           {"direction", v.direction}, {"debit", v.debit},         {"credit", v.credit},
           {"runningBalance", v.runningBalance}};
}

void to_json(Json& j, const Statement& v) {
  j = Json{{"customerId", v.customerId},
           {"customerName", v.customerName},
           {"customerEmail", v.customerEmail},
           {"customerAddress", v.customerAddress},
           {"currencyCode", v.currencyCode},
           {"fromDate", v.fromDate},
           {"toDate", v.toDate},
           {"openingBalance", v.openingBalance},
           {"closingBalance", v.closingBalance},
           {"totalDebits", v.totalDebits},
           {"totalCredits", v.totalCredits},
           {"lines", v.lines},  // an empty list stays [], never null
           {"otherCurrencyInvoices", v.otherCurrencyInvoices},
           {"generatedAt", v.generatedAt}};
}

}  // namespace ledgora::statements
