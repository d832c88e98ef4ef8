#include "statements/statements.h"

namespace ledgora::statements {

using json::Json;
using json::Key;

namespace {

constexpr json::Fields kFilter{
    Key("customerId", &Filter::customerId),
    Key("fromDate", &Filter::fromDate),
    Key("toDate", &Filter::toDate),
};

// Statements and their lines are only sent.
constexpr json::Fields kLine{
    Key("date", &Line::date),
    Key("reference", &Line::reference),
    Key("description", &Line::description),
    Key("direction", &Line::direction),
    Key("debit", &Line::debit),
    Key("credit", &Line::credit),
    Key("runningBalance", &Line::runningBalance),
};

constexpr json::Fields kStatement{
    Key("customerId", &Statement::customerId),
    Key("customerName", &Statement::customerName),
    Key("customerEmail", &Statement::customerEmail),
    Key("customerAddress", &Statement::customerAddress),
    Key("currencyCode", &Statement::currencyCode),
    Key("fromDate", &Statement::fromDate),
    Key("toDate", &Statement::toDate),
    Key("openingBalance", &Statement::openingBalance),
    Key("closingBalance", &Statement::closingBalance),
    Key("totalDebits", &Statement::totalDebits),
    Key("totalCredits", &Statement::totalCredits),
    Key("lines", &Statement::lines),  // an empty list stays [], never null
    Key("otherCurrencyInvoices", &Statement::otherCurrencyInvoices),
    Key("generatedAt", &Statement::generatedAt),
};

}  // namespace

void to_json(Json& j, const Filter& v) { j = kFilter.Write(v); }
void Read(const Json& j, Filter& v) { kFilter.Read(j, v); }
void to_json(Json& j, const Line& v) { j = kLine.Write(v); }
void to_json(Json& j, const Statement& v) { j = kStatement.Write(v); }

}  // namespace ledgora::statements
