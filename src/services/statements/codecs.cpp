/*
 * Turns statements into JSON by two routes: field tables that feed both the JSON tree and the
 * schema, and a writer that appends the text straight to one string without building a tree. Both
 * routes must give the same output, so a field added, renamed or removed in a statement or line
 * table needs the same change in ToJsonText, at its place in name order.
 */
#include "statements/statements.h"

namespace ledgora::statements {

using json::Json;
using json::Key;

namespace {

constexpr json::Fields kFilter{
    Key("customerId", &Filter::customerId),
    Key("fromDate", &Filter::fromDate).Is(json::kDateText),
    Key("toDate", &Filter::toDate).Is(json::kDateText),
};

// Statements and their lines are only sent.
constexpr json::Fields kLine{
    Key("date", &Line::date).Is(json::kDateText),
    Key("reference", &Line::reference),
    Key("description", &Line::description),
    Key("direction", &Line::direction),
    Key("debit", &Line::debit).Is(json::kDecimalText),
    Key("credit", &Line::credit).Is(json::kDecimalText),
    Key("runningBalance", &Line::runningBalance).Is(json::kDecimalText),
};

constexpr json::Fields kStatement{
    Key("customerId", &Statement::customerId),
    Key("customerName", &Statement::customerName),
    Key("customerEmail", &Statement::customerEmail),
    Key("customerAddress", &Statement::customerAddress),
    Key("currencyCode", &Statement::currencyCode),
    Key("fromDate", &Statement::fromDate).Is(json::kDateText),
    Key("toDate", &Statement::toDate).Is(json::kDateText),
    Key("openingBalance", &Statement::openingBalance).Is(json::kDecimalText),
    Key("closingBalance", &Statement::closingBalance).Is(json::kDecimalText),
    Key("totalDebits", &Statement::totalDebits).Is(json::kDecimalText),
    Key("totalCredits", &Statement::totalCredits).Is(json::kDecimalText),
    Key("lines", &Statement::lines),  // an empty list stays [], never null
    Key("otherCurrencyInvoices", &Statement::otherCurrencyInvoices),
    Key("generatedAt", &Statement::generatedAt),
};

}  // namespace

// Keys in the order a JSON tree keeps them (by name), so the text is the
// same as the tree's.
std::string ToJsonText(const Statement& v) {
  std::string out;
  // A size estimate, not a limit: 10 lines reserve 2512 bytes, and longer text still fits because
  // the string grows.
  out.reserve(512 + v.lines.size() * 200);
  // Leaves a comma after every pair, which the code closing the object must replace. Only the
  // value goes through AppendString; the name is copied as it is, so it must need no escaping.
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
  // Ids and counts are written as bare numbers, so they bypass the helper, which would quote them.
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
    // Overwrites the comma left by the last pair, so {"credit":"5.00", with only that pair would
    // end as {"credit":"5.00"}.
    out.back() = '}';
    out += ',';
  }
  // Drops the comma after the last line. With no lines the last character is the opening bracket,
  // which must stay to give [].
  if (!v.lines.empty()) out.pop_back();
  out += "],";
  key("openingBalance", v.openingBalance);
  out += "\"otherCurrencyInvoices\":" + std::to_string(v.otherCurrencyInvoices) + ",";
  key("toDate", v.toDate);
  key("totalCredits", v.totalCredits);
  key("totalDebits", v.totalDebits);
  // Relies on a pair and its comma having been written last.
  out.back() = '}';
  return out;
}

LEDGORA_JSON_RECORD(Filter, kFilter, "StatementFilter")
void to_json(Json& j, const Line& v) {
  j = kLine.Write(v);
}
// The unnamed pointer only selects the overload by type; its value is never read.
json::Ordered Describe(json::Schema& schema, const Line*) {
  return schema.Record("StatementLine", kLine);
}
void to_json(Json& j, const Statement& v) {
  j = kStatement.Write(v);
}
json::Ordered Describe(json::Schema& schema, const Statement*) {
  return schema.Record("Statement", kStatement);
}

}  // namespace ledgora::statements
