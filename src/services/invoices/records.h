#pragma once
// The invoice records that cross the bridge. Money is always canonical
// decimal text, never a JSON number.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"

namespace ledgora::invoices {

inline constexpr const char* kDraft = "draft";
inline constexpr const char* kSent = "sent";
inline constexpr const char* kOverdue = "overdue";
inline constexpr const char* kPaid = "paid";
inline constexpr const char* kVoid = "void";

// One line as the interface sends it; every field is text.
struct LineInput {
  std::string description;
  std::string quantity;
  std::string unitPrice;
  std::string discountPercent;
  std::string taxLabel;
  std::string taxRatePercent;
  std::string unitCode;     // empty: "C62", one
  std::string vatCategory;  // empty: taken from the rate
};

struct Line {
  int64_t id = 0;
  int64_t invoiceId = 0;
  int position = 0;  // not sent: the list order says it
  std::string description;
  std::string quantity;
  std::string unitPrice;
  std::string discountPercent;
  std::string taxLabel;  // empty when none
  std::string taxRatePercent;
  std::string lineSubtotal;
  std::string lineTax;
  std::string lineTotal;
  std::string unitCode;
  std::string vatCategory;  // empty: taken from the rate
};

// Why no VAT is charged on the lines of one category.
struct VatExemption {
  std::string category;
  std::string reasonCode;  // empty when only the text is given
  std::string reasonText;
};

struct Invoice {
  int64_t id = 0;
  std::string number;
  int64_t customerId = 0;
  std::string customerName;
  std::string customerEmail;
  std::string customerBillingAddress;
  std::string issueDate;
  std::string dueDate;
  std::string currencyCode;
  std::string status;
  std::string subtotal;
  std::string taxTotal;
  std::string total;
  std::string amountPaid;
  std::string amountCredited;  // by issued credit notes
  std::string amountRefunded;  // paid back out of those credits
  std::string balance;
  std::optional<std::string> notes;
  std::optional<std::string> footerOverride;
  // What an e-invoice carries beyond the printed invoice; empty when absent.
  std::string buyerReference;
  std::string orderReference;
  std::string deliveryDate;
  std::string periodStart;
  std::string periodEnd;
  std::string taxCurrencyCode;
  std::string taxExchangeRate;
  std::string createdAt;  // not sent
  std::string updatedAt;  // not sent
};

struct Payment {
  int64_t id = 0;
  int64_t invoiceId = 0;
  std::string paymentDate;
  std::string amount;
  std::optional<std::string> method;
  std::optional<std::string> reference;
  std::optional<std::string> notes;
  std::string createdAt;  // not sent
};

struct PaymentInput {
  std::string paymentDate;
  std::string amount;
  std::string method;
  std::string reference;
  std::string notes;
};

// An invoice with its lines (by position) and payments (newest first).
struct Detail {
  Invoice invoice;
  std::vector<Line> lines;
  std::vector<Payment> payments;
  std::vector<VatExemption> vatExemptions;
};

struct CreateInput {
  int64_t customerId = 0;
  std::string issueDate;
  std::string dueDate;
  std::string currencyCode;
  std::string status;
  std::string notes;
  std::string footerOverride;
  std::vector<LineInput> lines;
  std::string buyerReference;
  std::string orderReference;
  std::string deliveryDate;  // or a period, or neither
  std::string periodStart;
  std::string periodEnd;
  std::string taxCurrencyCode;  // with its exchange rate, or neither
  std::string taxExchangeRate;
  std::vector<VatExemption> vatExemptions;
};

struct ListFilter {
  std::string status;      // empty: every status
  int64_t customerId = 0;  // 0 or less: every customer
  std::string search;
};

// One window of List's rows, with how many rows the whole list has.
struct Page {
  int64_t total = 0;
  std::vector<Invoice> invoices;
};

void to_json(json::Json& j, const LineInput& v);
void Read(const json::Json& j, LineInput& v);
json::Ordered Describe(json::Schema& schema, const LineInput*);
void to_json(json::Json& j, const Line& v);
void Read(const json::Json& j, Line& v);
json::Ordered Describe(json::Schema& schema, const Line*);
void to_json(json::Json& j, const VatExemption& v);
void Read(const json::Json& j, VatExemption& v);
json::Ordered Describe(json::Schema& schema, const VatExemption*);
void to_json(json::Json& j, const Invoice& v);
void Read(const json::Json& j, Invoice& v);
json::Ordered Describe(json::Schema& schema, const Invoice*);
void to_json(json::Json& j, const Payment& v);
void Read(const json::Json& j, Payment& v);
json::Ordered Describe(json::Schema& schema, const Payment*);
void to_json(json::Json& j, const PaymentInput& v);
void Read(const json::Json& j, PaymentInput& v);
json::Ordered Describe(json::Schema& schema, const PaymentInput*);
void to_json(json::Json& j, const Detail& v);
void Read(const json::Json& j, Detail& v);
json::Ordered Describe(json::Schema& schema, const Detail*);
void to_json(json::Json& j, const CreateInput& v);
void Read(const json::Json& j, CreateInput& v);
json::Ordered Describe(json::Schema& schema, const CreateInput*);
void to_json(json::Json& j, const ListFilter& v);
void Read(const json::Json& j, ListFilter& v);
json::Ordered Describe(json::Schema& schema, const ListFilter*);
void to_json(json::Json& j, const Page& v);
json::Ordered Describe(json::Schema& schema, const Page*);

}  // namespace ledgora::invoices
