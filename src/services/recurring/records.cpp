/*
 * Maps the recurring records to and from JSON by tables that pair a wire name with a struct
 * member. Each table is handed to LEDGORA_JSON_RECORD at the end, together with its type and
 * schema name, and records.h declares to_json, Read and Describe for the same types. A member that
 * is missing from its table does not cross the bridge, so a new field has to be added in both
 * places.
 */
#include "recurring/records.h"

#include "recurring/schedule.h"

namespace ledgora::recurring {

using json::Json;
using json::Key;

namespace {

// Built from the constants that the schedule code compares against, so the spelling can't drift
// between the two.
constexpr std::string_view kCadenceWords[] = {kWeekly, kMonthly, kQuarterly, kYearly};
constexpr json::Choice kCadence{"Cadence", kCadenceWords};
// Set while a catch-up waits for the user; "all" once they chose to bill every period.
constexpr std::string_view kCatchUpWords[] = {kCatchUpWaiting, kCatchUpAll};
// "latest" and "skip" are answers a user can give, not states a template can be in, so they are
// not listed.
constexpr json::Choice kCatchUpState{"CatchUpState", kCatchUpWords};

// The activity trail stores templates through this table too, so a change here also alters its
// before and after snapshots. The customer's name and archived flag come from the joined customer
// row.
constexpr json::Fields kTemplate{
    Key("id", &Template::id),
    Key("name", &Template::name),
    Key("customerId", &Template::customerId),
    Key("customerName", &Template::customerName),
    Key("customerArchived", &Template::customerArchived),
    Key("cadence", &Template::cadence).OneOf(kCadence),
    Key("dayOfMonth", &Template::dayOfMonth),
    Key("dayOfWeek", &Template::dayOfWeek),
    Key("startDate", &Template::startDate).Is(json::kDateText),
    Key("endDate", &Template::endDate).Is(json::kDateText),
    Key("nextRunDate", &Template::nextRunDate).Is(json::kDateText),
    Key("lastRunDate", &Template::lastRunDate).Is(json::kDateText),
    Key("currencyCode", &Template::currencyCode),
    Key("paymentTermsDays", &Template::paymentTermsDays),
    Key("autoSend", &Template::autoSend),
    Key("notes", &Template::notes),
    Key("footerOverride", &Template::footerOverride),
    Key("isPaused", &Template::isPaused),
    Key("catchUp", &Template::catchUp)
        .OneOf(kCatchUpState)
        .Note("\"waiting\" while a catch-up of more than a year waits for the user's choice."),
};

// Quantities, prices and rates travel as decimal text, so a value such as "0.10" never passes
// through a floating-point number.
constexpr json::Fields kLine{
    Key("id", &Line::id),
    Key("description", &Line::description),
    Key("quantity", &Line::quantity).Is(json::kDecimalText),
    Key("unitPrice", &Line::unitPrice).Is(json::kDecimalText),
    Key("discountPercent", &Line::discountPercent).Is(json::kDecimalText),
    Key("taxLabel", &Line::taxLabel),
    Key("taxRatePercent", &Line::taxRatePercent).Is(json::kDecimalText),
    Key("unitCode", &Line::unitCode),
    Key("vatCategory", &Line::vatCategory),
};

// The member is called tmpl because template is a C++ keyword; the wire name has no such limit.
constexpr json::Fields kDetail{
    Key("template", &Detail::tmpl),
    Key("lines", &Detail::lines),
    Key("vatExemptions", &Detail::vatExemptions),
};

// The cadence has no fixed word list here; Validate checks it and answers with its own message.
// There is no id either, since Update takes it as a separate argument.
constexpr json::Fields kCreateInput{
    Key("name", &CreateInput::name),
    Key("customerId", &CreateInput::customerId),
    Key("cadence", &CreateInput::cadence),
    Key("dayOfMonth", &CreateInput::dayOfMonth),
    Key("dayOfWeek", &CreateInput::dayOfWeek),
    Key("startDate", &CreateInput::startDate).Is(json::kDateText),
    Key("endDate", &CreateInput::endDate).Is(json::kDateText),
    Key("currencyCode", &CreateInput::currencyCode),
    Key("paymentTermsDays", &CreateInput::paymentTermsDays),
    Key("autoSend", &CreateInput::autoSend),
    Key("notes", &CreateInput::notes),
    Key("footerOverride", &CreateInput::footerOverride),
    Key("lines", &CreateInput::lines),
    Key("vatExemptions", &CreateInput::vatExemptions),
};

constexpr json::Fields kGenerateDueResult{
    Key("created", &GenerateDueResult::created),
    Key("dueTemplates", &GenerateDueResult::dueTemplates),
    Key("failed", &GenerateDueResult::failed),
    Key("skippedArchived", &GenerateDueResult::skippedArchived),
    Key("awaitingDecision", &GenerateDueResult::awaitingDecision),
};

// With created false, the id and number describe the invoice that already billed the period.
constexpr json::Fields kRunNowResult{
    Key("created", &RunNowResult::created),
    Key("invoiceId", &RunNowResult::invoiceId),
    Key("invoiceNumber", &RunNowResult::invoiceNumber),
};

constexpr json::Fields kCatchUpResult{
    Key("created", &CatchUpResult::created),
    Key("template", &CatchUpResult::tmpl),
};

}  // namespace

// These lines must follow the tables they name. The invoices code has its own Detail and
// CreateInput, so the schema names here carry a prefix.
LEDGORA_JSON_RECORD(Template, kTemplate, "RecurringTemplate")
LEDGORA_JSON_RECORD(Line, kLine, "RecurringLine")
LEDGORA_JSON_RECORD(Detail, kDetail, "RecurringDetail")
LEDGORA_JSON_RECORD(CreateInput, kCreateInput, "RecurringInput")
LEDGORA_JSON_RECORD(GenerateDueResult, kGenerateDueResult, "GenerateDueResult")
LEDGORA_JSON_RECORD(RunNowResult, kRunNowResult, "RunNowResult")
LEDGORA_JSON_RECORD(CatchUpResult, kCatchUpResult, "CatchUpResult")

}  // namespace ledgora::recurring
