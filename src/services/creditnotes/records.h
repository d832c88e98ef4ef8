#pragma once
// The credit note records that cross the bridge. A credit note corrects or
// cancels one invoice; its figures are positive, as the document says it is
// a credit. Money is canonical decimal text, never a JSON number.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "invoices/records.h"

namespace ledgora::creditnotes {

inline constexpr const char* kDraft = "draft";
inline constexpr const char* kIssued = "issued";

struct LineInput {
  int64_t invoiceLineId = 0;  // the invoice line it credits; 0 for a line of its own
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
  int64_t creditNoteId = 0;
  int64_t invoiceLineId = 0;  // 0 when none
  int position = 0;           // not sent: the list order says it
  std::string description;
  std::string quantity;
  std::string unitPrice;
  std::string discountPercent;
  std::string taxLabel;
  std::string taxRatePercent;
  std::string lineSubtotal;
  std::string lineTax;
  std::string lineTotal;
  std::string unitCode;
  std::string vatCategory;
};

struct CreditNote {
  int64_t id = 0;
  std::string number;
  int64_t invoiceId = 0;
  std::string invoiceNumber;     // the corrected invoice, as printed
  std::string invoiceIssueDate;  // its issue date
  int64_t customerId = 0;
  std::string customerName;
  std::string customerEmail;
  std::string customerBillingAddress;
  std::string issueDate;
  std::string currencyCode;  // the invoice's
  std::string status;        // draft | issued
  std::string subtotal;
  std::string taxTotal;
  std::string total;
  std::string amountRefunded;
  std::optional<std::string> reason;
  std::optional<std::string> notes;
  std::optional<std::string> footerOverride;
  std::string issuedAt;   // empty while a draft
  std::string createdAt;  // not sent
  std::string updatedAt;  // not sent
};

// Money paid back to the customer out of a credit that left the invoice
// overpaid.
struct Refund {
  int64_t id = 0;
  int64_t creditNoteId = 0;
  std::string refundDate;
  std::string amount;
  std::optional<std::string> method;
  std::optional<std::string> reference;
  std::optional<std::string> notes;
  std::string createdAt;  // not sent
};

struct RefundInput {
  std::string refundDate;
  std::string amount;
  std::string method;
  std::string reference;
  std::string notes;
};

// A credit note with its lines (by position) and refunds (newest first).
struct Detail {
  CreditNote creditNote;
  std::vector<Line> lines;
  std::vector<Refund> refunds;
  std::vector<invoices::VatExemption> vatExemptions;
};

struct CreateInput {
  int64_t invoiceId = 0;
  // Credit in full: every line of the invoice copied, `lines` ignored.
  bool full = false;
  std::string issueDate;  // empty: today
  std::string reason;
  std::string notes;
  std::string footerOverride;
  std::vector<LineInput> lines;
  std::vector<invoices::VatExemption> vatExemptions;
};

struct ListFilter {
  std::string status;      // empty: every status
  int64_t customerId = 0;  // 0 or less: every customer
  int64_t invoiceId = 0;   // 0 or less: every invoice
  std::string search;
};

struct Page {
  int64_t total = 0;
  std::vector<CreditNote> creditNotes;
};

void to_json(json::Json& j, const LineInput& v);
void Read(const json::Json& j, LineInput& v);
json::Ordered Describe(json::Schema& schema, const LineInput*);
void to_json(json::Json& j, const Line& v);
void Read(const json::Json& j, Line& v);
json::Ordered Describe(json::Schema& schema, const Line*);
void to_json(json::Json& j, const CreditNote& v);
void Read(const json::Json& j, CreditNote& v);
json::Ordered Describe(json::Schema& schema, const CreditNote*);
void to_json(json::Json& j, const Refund& v);
void Read(const json::Json& j, Refund& v);
json::Ordered Describe(json::Schema& schema, const Refund*);
void to_json(json::Json& j, const RefundInput& v);
void Read(const json::Json& j, RefundInput& v);
json::Ordered Describe(json::Schema& schema, const RefundInput*);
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

}  // namespace ledgora::creditnotes
