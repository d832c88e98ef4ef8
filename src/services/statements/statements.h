#pragma once
// A customer's account over a date range: what they owed before it, the
// invoices, payments, credit notes and refunds within it in date order with
// a running balance, and what they owe at its end. Read-only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/json.h"
#include "clock/clock.h"
#include "db/db.h"

namespace ledgora::statements {

struct Filter {
  int64_t customerId = 0;
  std::string fromDate;  // inclusive
  std::string toDate;    // inclusive
};

inline constexpr const char* kDebit = "debit";
inline constexpr const char* kCredit = "credit";

struct Line {
  std::string date;
  std::string reference;
  std::string description;
  std::string direction;  // kDebit for an invoice or a refund, kCredit for a payment or a credit
  std::string debit;      // empty on a credit line
  std::string credit;     // empty on a debit line
  std::string runningBalance;
};

struct Statement {
  int64_t customerId = 0;
  std::string customerName;
  std::string customerEmail;
  std::string customerAddress;
  std::string currencyCode;
  std::string fromDate;
  std::string toDate;
  std::string openingBalance;
  std::string closingBalance;
  std::string totalDebits;
  std::string totalCredits;
  std::vector<Line> lines;
  int64_t otherCurrencyInvoices = 0;
  std::string generatedAt;
};

void to_json(json::Json& j, const Filter& v);
void Read(const json::Json& j, Filter& v);
json::Ordered Describe(json::Schema& schema, const Filter*);
void to_json(json::Json& j, const Line& v);
json::Ordered Describe(json::Schema& schema, const Line*);
void to_json(json::Json& j, const Statement& v);
json::Ordered Describe(json::Schema& schema, const Statement*);
// The statement's JSON written straight to text: a long history answers in
// a fraction of the time a JSON tree takes. Same text as the tree's dump.
std::string ToJsonText(const Statement& v);

using PDFRenderer = std::function<Result<std::string>(const Statement&)>;

struct Service {
  std::shared_ptr<db::Db> db;
  PDFRenderer renderer;                               // may be empty; rendering then fails
  const clock::Clock* clock = &clock::SystemClock();  // stamps the statement

  Result<Statement> Generate(const Filter& filter) const;
  Result<std::string> RenderPDF(const Filter& filter) const;
};

// For callers that need the statement as well as its PDF (the file name
// and the e-mail name the customer).
Result<std::pair<Statement, std::string>> GenerateAndRenderPDF(const Service& svc,
                                                               const Filter& filter);

// Balance of the customer's counting invoices in the currency before the
// date: invoices issued before it less payments made and credits issued
// before it, plus refunds made before it, as canonical decimal text.
Result<std::string> computeBalanceUpTo(db::Conn& conn, int64_t customerId,
                                       const std::string& currency, const std::string& date);

// NULL text read as empty text.
inline std::string nullableStr(const std::optional<std::string>& v) {
  return v ? *v : std::string();
}

}  // namespace ledgora::statements
