#pragma once
// The recurring records that cross the bridge.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "invoices/records.h"

namespace ledgora::recurring {

struct Template {
  int64_t id = 0;
  std::string name;
  int64_t customerId = 0;
  std::string customerName;
  bool customerArchived = false;
  std::string cadence;
  std::optional<int64_t> dayOfMonth;
  std::optional<int64_t> dayOfWeek;
  std::string startDate;
  std::optional<std::string> endDate;
  std::string nextRunDate;
  std::optional<std::string> lastRunDate;
  std::string currencyCode;
  int64_t paymentTermsDays = 0;
  bool autoSend = false;
  std::optional<std::string> notes;
  std::optional<std::string> footerOverride;
  bool isPaused = false;
  // Empty; "waiting" while a catch-up of more than a year waits for the
  // user's choice; "all" while every missed period is being billed.
  std::optional<std::string> catchUp;
  std::string createdAt;  // not sent
  std::string updatedAt;  // not sent
};

struct Line {
  int64_t id = 0;
  int64_t templateId = 0;  // not sent
  int position = 0;        // not sent: the list order says it
  std::string description;
  std::string quantity;
  std::string unitPrice;
  std::string discountPercent;
  std::string taxLabel;  // empty when none
  std::string taxRatePercent;
  std::string unitCode;
  std::string vatCategory;  // empty: taken from the rate
};

// A template line as typed has the shape of an invoice line.
using LineInput = invoices::LineInput;

struct Detail {
  Template tmpl;  // "template" on the wire
  std::vector<Line> lines;
  std::vector<invoices::VatExemption> vatExemptions;
};

struct CreateInput {
  std::string name;
  int64_t customerId = 0;
  std::string cadence;
  std::optional<int64_t> dayOfMonth;
  std::optional<int64_t> dayOfWeek;
  std::string startDate;
  std::string endDate;  // empty: no end
  std::string currencyCode;
  int64_t paymentTermsDays = 0;
  bool autoSend = false;
  std::string notes;
  std::string footerOverride;
  std::vector<LineInput> lines;
  std::vector<invoices::VatExemption> vatExemptions;
};

struct GenerateDueResult {
  std::vector<int64_t> created;  // invoice ids in creation order
  int64_t dueTemplates = 0;
  int64_t failed = 0;
  int64_t skippedArchived = 0;
  int64_t awaitingDecision = 0;  // templates whose catch-up waits for the user
};

// A template's catch-up state while it waits for the user.
inline constexpr std::string_view kCatchUpWaiting = "waiting";
// What the user chose for a catch-up that waits.
inline constexpr std::string_view kCatchUpAll = "all";        // bill every missed period
inline constexpr std::string_view kCatchUpLatest = "latest";  // bill only the latest run
inline constexpr std::string_view kCatchUpSkip = "skip";      // bill none, resume after today

struct CatchUpResult {
  std::vector<int64_t> created;  // invoice ids in creation order
  Template tmpl;                 // "template" on the wire
};

struct RunNowResult {
  bool created = false;
  int64_t invoiceId = 0;
  std::string invoiceNumber;
};

void to_json(json::Json& j, const Template& v);
void Read(const json::Json& j, Template& v);
json::Ordered Describe(json::Schema& schema, const Template*);
void to_json(json::Json& j, const Line& v);
void Read(const json::Json& j, Line& v);
json::Ordered Describe(json::Schema& schema, const Line*);
void to_json(json::Json& j, const Detail& v);
void Read(const json::Json& j, Detail& v);
json::Ordered Describe(json::Schema& schema, const Detail*);
void to_json(json::Json& j, const CreateInput& v);
void Read(const json::Json& j, CreateInput& v);
json::Ordered Describe(json::Schema& schema, const CreateInput*);
void to_json(json::Json& j, const GenerateDueResult& v);
void Read(const json::Json& j, GenerateDueResult& v);
json::Ordered Describe(json::Schema& schema, const GenerateDueResult*);
void to_json(json::Json& j, const RunNowResult& v);
void Read(const json::Json& j, RunNowResult& v);
json::Ordered Describe(json::Schema& schema, const RunNowResult*);
void to_json(json::Json& j, const CatchUpResult& v);
void Read(const json::Json& j, CatchUpResult& v);
json::Ordered Describe(json::Schema& schema, const CatchUpResult*);

}  // namespace ledgora::recurring
