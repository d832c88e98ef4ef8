/*
 * Maps statement types to JSON through field tables that both the writers and the schema
 * descriptions use, so those two agree. ToJsonText is a second, direct route for a whole Statement
 * that appends to one string without building a tree. It does not consult the tables, so a field
 * added to kLine or kStatement must also be added there, at its place by name.
 */
#include "statements/statements.h"

namespace ledgora::statements {

using json::Json;
using json::Key;

namespace {

// The one table here that is also used for reading, since a filter comes in with the request.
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

// Keys in the order a JSON tree keeps them (by name), so the text is the
// same as the tree's.
std::string ToJsonText(const Statement& v) {
  std::string out;
  // An estimate to save regrowing, not a limit: 10 lines reserve 2512 bytes, and longer text still
  // fits.
  out.reserve(512 + v.lines.size() * 200);
  // Names are appended unescaped, so they must be plain literals; values go through AppendString,
  // which also has to supply their quotes. Each call leaves a comma behind for the code after it
  // to keep, replace or remove.
  auto key = [&out](const char* name, const std::string& value) {
    out += '"';
    out += name;
    out += "\":";
    json::AppendString(out, value);
    out += ',';
  };
  out += '{';
  key("closingBalance", v.closingBalance);
  key("currencyCode", v.currencyCode);
  key("customerAddress", v.customerAddress);
  key("customerEmail", v.customerEmail);
  out += "\"customerId\":" + std::to_string(v.customerId) + ",";
  key("customerName", v.customerName);
  key("fromDate", v.fromDate);
  key("generatedAt", v.generatedAt);
  out += "\"lines\":[";
  for (const Line& line : v.lines) {
    out += '{';
    key("credit", line.credit);
    key("date", line.date);
    key("debit", line.debit);
    key("description", line.description);
    key("direction", line.direction);
    key("reference", line.reference);
    key("runningBalance", line.runningBalance);
    // Turns the comma left by the last key into the closing brace.
    out.back() = '}';
    out += ',';
  }
  // Drops the comma after the last line. With no lines the last character is the "[" itself, which
  // must stay so that the result is "lines":[].
  if (!v.lines.empty()) out.pop_back();
  out += "],";
  key("openingBalance", v.openingBalance);
  out += "\"otherCurrencyInvoices\":" + std::to_string(v.otherCurrencyInvoices) + ",";
  key("toDate", v.toDate);
  key("totalCredits", v.totalCredits);
  key("totalDebits", v.totalDebits);
  out.back() = '}';
  return out;
}

void to_json(Json& j, const Filter& v) { j = kFilter.Write(v); }
void Read(const Json& j, Filter& v) { kFilter.Read(j, v); }
// The pointer only selects the overload by type; it has no name and is never read.
json::Ordered Describe(json::Schema& schema, const Filter*) { return schema.Record("StatementFilter", kFilter); }
void to_json(Json& j, const Line& v) { j = kLine.Write(v); }
json::Ordered Describe(json::Schema& schema, const Line*) { return schema.Record("StatementLine", kLine); }
void to_json(Json& j, const Statement& v) { j = kStatement.Write(v); }
json::Ordered Describe(json::Schema& schema, const Statement*) { return schema.Record("Statement", kStatement); }

}  // namespace ledgora::statements
