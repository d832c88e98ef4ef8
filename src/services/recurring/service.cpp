/*
 * Stores and edits recurring templates together with their lines and VAT exemptions. Create and
 * Update check the input first, then write all parts in one transaction, read the result back and
 * log it before the commit. Writes that can break a database constraint go through Attempt, and
 * mapErr turns the failure into a message for the user. The loaders take a plain connection, so
 * the same code serves reads and open transactions, including those of invoice generation.
 */
#include "recurring/service.h"

#include <fmt/format.h>

#include "base/limits.h"
#include "base/text.h"
#include "invoices/einvoice_data.h"
#include "invoices/lines.h"
#include "recurring/internal.h"
#include "recurring/schedule.h"

namespace ledgora::recurring {
namespace {

// scanTemplate reads these columns by position, so the order here and the indexes there must
// change together. That is why catch_up stands last, after the timestamps. The inner join means a
// template is only found along with its customer.
constexpr std::string_view kSelectTemplate =
    "SELECT t.id, t.name, t.customer_id, c.name, c.is_archived, t.cadence, t.day_of_month, "
    "t.day_of_week, t.start_date, t.end_date, t.next_run_date, t.last_run_date, t.currency_code, "
    "t.payment_terms_days, t.auto_send, t.notes, t.footer_override, t.is_paused, t.created_at, "
    "t.updated_at, t.catch_up FROM recurring_templates t JOIN customers c ON c.id = t.customer_id";

tl::unexpected<Error> invalid(std::string message) {
  return Fail(std::move(message), ErrorKind::Invalid);
}

Template scanTemplate(const db::Stmt& s) {
  Template t;
  t.id = s.Int(0);
  t.name = s.Text(1);
  t.customerId = s.Int(2);
  t.customerName = s.Text(3);
  t.customerArchived = s.Int(4) == 1;
  t.cadence = s.Text(5);
  t.dayOfMonth = s.OptInt(6);
  t.dayOfWeek = s.OptInt(7);
  t.startDate = s.Text(8);
  t.endDate = s.OptText(9);
  t.nextRunDate = s.Text(10);
  t.lastRunDate = s.OptText(11);
  t.currencyCode = s.Text(12);
  t.paymentTermsDays = s.Int(13);
  t.autoSend = s.Int(14) == 1;
  t.notes = s.OptText(15);
  t.footerOverride = s.OptText(16);
  t.isPaused = s.Int(17) == 1;
  t.createdAt = s.Text(18);
  t.updatedAt = s.Text(19);
  t.catchUp = s.OptText(20);
  return t;
}

// Text made only of spaces becomes NULL, but other text is returned as it came, with its outer
// spaces.
std::optional<std::string> blankAsNull(const std::string& s) {
  if (text::Trim(s).empty()) return std::nullopt;
  return s;
}

// An amount left blank is stored as "0", so reading the line back gives a number in each of these
// columns.
std::string numberOrZero(const std::string& s) {
  return text::Trim(s).empty() ? "0" : s;
}

// The row as stored, shared by create and update.
struct Stored {
  std::string name;
  std::optional<std::string> endDate;
  std::string currencyCode;
  std::optional<std::string> notes, footerOverride;
};

// Normalises the fields that Create and Update store alike: " Hosting " becomes "Hosting", "eur"
// becomes "EUR", and blank optional text becomes NULL.
Stored storedForm(const CreateInput& in) {
  return Stored{text::TrimCopy(in.name), blankAsNull(in.endDate),
                text::ToUpperAscii(in.currencyCode), blankAsNull(in.notes),
                blankAsNull(in.footerOverride)};
}

// The list index becomes the stored position, counting from 0, and loadDetail sorts by it, so
// lines come back in the order they were given. The first failing line ends the loop and its error
// goes to the caller, which returns before committing.
Status insertTemplateLines(db::Tx& tx, int64_t templateId, const std::vector<LineInput>& lines) {
  for (size_t i = 0; i < lines.size(); ++i) {
    const auto& l = lines[i];
    auto inserted = tx->Attempt(
        "INSERT INTO recurring_template_lines (template_id, position, description, quantity, "
        "unit_price, discount_percent, tax_label, tax_rate_percent, unit_code, vat_category) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        templateId, static_cast<int64_t>(i), text::TrimCopy(l.description),
        numberOrZero(l.quantity), numberOrZero(l.unitPrice), numberOrZero(l.discountPercent),
        blankAsNull(l.taxLabel), numberOrZero(l.taxRatePercent), invoices::storedUnit(l.unitCode),
        invoices::storedCategory(l.vatCategory));
    if (!inserted) return tl::unexpected(mapErr(inserted.error()));
  }
  return Ok();
}

}  // namespace

// Rewords only foreign key and check failures, which the user can act on. A failure with no
// constraint, or with another kind, passes through unchanged.
Error mapErr(const db::Failure& failure) {
  using Kind = db::Constraint::Kind;
  const auto& broken = failure.constraint;
  if (!broken) return failure.error;
  if (broken->kind == Kind::ForeignKey) {
    return Error{"the customer for this template no longer exists", ErrorKind::Invalid};
  }
  if (broken->kind == Kind::Check) {
    return Error{
        "couldn't save this template — check the name, the currency code, and that every line "
        "has a description",
        ErrorKind::Invalid};
  }
  return failure.error;
}

// Stops at the first problem, so the order of the checks decides which message the user sees. It
// needs no database, and whether the customer exists only shows when the row is written.
Status Validate(const CreateInput& in) {
  if (text::Trim(in.name).empty()) return invalid("name is required");
  if (in.customerId <= 0) return invalid("customer is required");
  // The cadence decides which anchor is required; the other one is not looked at and is stored as
  // given.
  if (in.cadence == kWeekly) {
    if (!in.dayOfWeek || *in.dayOfWeek < 0 || *in.dayOfWeek > 6) {
      return invalid("choose which day of the week to bill on");
    }
  } else if (in.cadence == kMonthly || in.cadence == kQuarterly || in.cadence == kYearly) {
    if (!in.dayOfMonth || *in.dayOfMonth < 1 || *in.dayOfMonth > 31) {
      return invalid("choose which day of the month to bill on");
    }
  } else {
    return invalid(fmt::format("invalid cadence {}", text::Quote(in.cadence)));
  }
  if (auto d = dates::ParseAccountingDate(in.startDate); !d) {
    return invalid(Wrap("invalid start date", d.error()).message);
  }
  if (!in.endDate.empty()) {
    if (auto d = dates::ParseAccountingDate(in.endDate); !d) {
      return invalid(Wrap("invalid end date", d.error()).message);
    }
    // An end equal to the start is allowed. The comparison is on text, after both dates have been
    // parsed successfully.
    if (in.endDate < in.startDate) return invalid("end date must be on or after start date");
  }
  if (text::Trim(in.currencyCode).size() != 3) {
    return invalid("currency code must be a 3-letter ISO code");
  }
  if (in.paymentTermsDays < 0 || in.paymentTermsDays > 365) {
    return invalid("payment terms must be between 0 and 365 days");
  }
  if (in.lines.empty()) return invalid("at least one line item is required");
  TRY(invoices::ValidateLineSet(in.lines));
  // Every generated invoice must pass the invoice checks too, or the
  // template would fail on every run.
  TRY(limits::CheckLength("notes", in.notes, limits::kLongText));
  return limits::CheckLength("footer", in.footerOverride, limits::kLongText);
}

// A missing row becomes a NotFound error, which is how Update, Delete and SetPaused reject an
// unknown id before writing anything.
Result<Template> loadTemplate(db::Conn& conn, int64_t id) {
  auto stmt =
      TRY_WRAP(conn.Query(std::string(kSelectTemplate) + " WHERE t.id = ?", id), "query template");
  if (!TRY_WRAP(stmt.Step(), "read template")) {
    return Fail("recurring template not found", ErrorKind::NotFound);
  }
  return scanTemplate(stmt);
}

Result<Detail> loadDetail(db::Conn& conn, int64_t id) {
  Detail d;
  d.tmpl = TRY(loadTemplate(conn, id));
  // The column order matches the member order of Line, because the rows below fill it by position.
  // The id settles the order of lines that share a position.
  auto stmt =
      TRY_WRAP(conn.Query("SELECT id, template_id, position, description, quantity, unit_price, "
                          "discount_percent, tax_label, tax_rate_percent, unit_code, vat_category "
                          "FROM recurring_template_lines "
                          "WHERE template_id = ? ORDER BY position ASC, id ASC",
                          id),
               "query lines");
  while (TRY_WRAP(stmt.Step(), "scan line")) {
    d.lines.push_back(Line{stmt.Int(0), stmt.Int(1), static_cast<int>(stmt.Int(2)), stmt.Text(3),
                           stmt.Text(4), stmt.Text(5), stmt.Text(6), stmt.Text(7), stmt.Text(8),
                           stmt.Text(9), stmt.Text(10)});
  }
  d.vatExemptions = TRY(invoices::loadExemptions(conn, invoices::kTemplateExemptions, id));
  return d;
}

// Input checks and the cleaning of exemptions come before the transaction, so bad input is refused
// without opening one.
Result<Detail> Service::Create(const CreateInput& in) const {
  TRY(Validate(in));
  const auto exemptions = TRY(invoices::CleanExemptions(in.vatExemptions));
  auto tx = TRY_WRAP(db->Begin(), "begin tx");
  // The next run is derived from the start date and the anchor, so it can lie after the start date
  // but not before it.
  auto firstRun = TRY(computeFirstRun(in.startDate, in.cadence, in.dayOfMonth, in.dayOfWeek));
  const auto s = storedForm(in);
  // One timestamp serves both created_at and updated_at, so a new template shows them equal.
  const auto now = clock->Timestamp();
  auto inserted = tx->Attempt(
      "INSERT INTO recurring_templates (name, customer_id, cadence, day_of_month, day_of_week, "
      "start_date, end_date, next_run_date, last_run_date, currency_code, payment_terms_days, "
      "auto_send, notes, footer_override, is_paused, created_at, updated_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, NULL, ?, ?, ?, ?, ?, 0, ?, ?)",
      s.name, in.customerId, in.cadence, in.dayOfMonth, in.dayOfWeek, in.startDate, s.endDate,
      firstRun, s.currencyCode, in.paymentTermsDays, in.autoSend, s.notes, s.footerOverride, now,
      now);
  if (!inserted) return tl::unexpected(mapErr(inserted.error()));
  // Has to be read right after this insert, because the line inserts that follow would replace it
  // with their own ids.
  const int64_t id = tx->LastInsertId();
  TRY(insertTemplateLines(tx, id, in.lines));
  TRY(invoices::replaceExemptionsTx(tx, invoices::kTemplateExemptions, id, exemptions));
  // Reads the template back inside the transaction, so the caller and the trail get the stored
  // form, with the trimmed name and upper-case currency.
  auto detail = TRY(loadDetail(tx.conn(), id));
  TRY(activity::logTx(tx, activity,
                      {.entityType = kEntityType,
                       .entityId = id,
                       .action = "create",
                       .summary = fmt::format("Recurring template created: {}", detail.tmpl.name),
                       .after = json::Json(detail.tmpl)}));
  TRY_WRAP(tx.Commit(), "commit");
  return detail;
}

// Replaces the whole template with the input and places the schedule anew. Pause state and last
// run are left as they are.
Result<Detail> Service::Update(int64_t id, const CreateInput& in) const {
  TRY(Validate(in));
  const auto exemptions = TRY(invoices::CleanExemptions(in.vatExemptions));
  auto tx = TRY_WRAP(db->Begin(), "begin tx");
  auto before = TRY(loadDetail(tx.conn(), id));
  // Never back into a period that already ran.
  std::string anchorDate = in.startDate;
  // With a start of 2026-01-01 and a last run on 2026-05-15, the search begins at 2026-05-16, so a
  // monthly template on the 15th runs next on 2026-06-15. After a manual run on 2026-05-03 the
  // result can still be 2026-05-15; generatePeriod then finds the period's marker and moves on
  // without billing.
  if (before.tmpl.lastRunDate) {
    auto dayAfter = TRY(dates::AddDays(*before.tmpl.lastRunDate, 1));
    if (dayAfter > anchorDate) anchorDate = dayAfter;
  }
  auto nextRun = TRY(computeFirstRun(anchorDate, in.cadence, in.dayOfMonth, in.dayOfWeek));
  const auto s = storedForm(in);
  // The new date is bound twice, once to be stored and once for the CASE. Inside the CASE,
  // next_run_date still means the value before the update, so an unchanged date keeps the catch-up
  // state and a changed one sets it to NULL, as there is no ELSE.
  auto updated = tx->Attempt(
      "UPDATE recurring_templates SET name = ?, customer_id = ?, cadence = ?, day_of_month = ?, "
      "day_of_week = ?, start_date = ?, end_date = ?, next_run_date = ?, currency_code = ?, "
      "payment_terms_days = ?, auto_send = ?, notes = ?, footer_override = ?, updated_at = ?, "
      // A moved schedule is a new question: the next catch-up asks again
      // if it still reaches back too far.
      "catch_up = CASE WHEN next_run_date = ? THEN catch_up END WHERE id = ?",
      s.name, in.customerId, in.cadence, in.dayOfMonth, in.dayOfWeek, in.startDate, s.endDate,
      nextRun, s.currencyCode, in.paymentTermsDays, in.autoSend, s.notes, s.footerOverride,
      clock->Timestamp(), nextRun, id);
  if (!updated) return tl::unexpected(mapErr(updated.error()));
  // Lines are replaced rather than matched up, so they get new rows on each update and their old
  // ids should not be kept elsewhere.
  TRY_WRAP(tx->Exec("DELETE FROM recurring_template_lines WHERE template_id = ?", id),
           "clear lines");
  TRY(insertTemplateLines(tx, id, in.lines));
  TRY(invoices::replaceExemptionsTx(tx, invoices::kTemplateExemptions, id, exemptions));
  auto after = TRY(loadDetail(tx.conn(), id));
  TRY(activity::logTx(
      tx, activity,
      {kEntityType, id, "update", fmt::format("Recurring template updated: {}", after.tmpl.name),
       json::Json(before.tmpl), json::Json(after.tmpl)}));
  TRY_WRAP(tx.Commit(), "commit");
  return after;
}

Status Service::Delete(int64_t id) const {
  auto tx = TRY_WRAP(db->Begin(), "begin tx");
  // Loaded before the delete for two reasons: an unknown id fails here, and the trail entry needs
  // the template as it was.
  auto before = TRY(loadTemplate(tx.conn(), id));
  if (auto deleted = tx->Attempt("DELETE FROM recurring_templates WHERE id = ?", id); !deleted) {
    return tl::unexpected(mapErr(deleted.error()));
  }
  TRY(activity::logTx(tx, activity,
                      {.entityType = kEntityType,
                       .entityId = id,
                       .action = "delete",
                       .summary = fmt::format("Recurring template deleted: {}", before.name),
                       .before = json::Json(before)}));
  return tx.Commit();
}

// Changes only the flag, not the schedule. Runs missed during a pause are therefore due after
// resuming, and the next GenerateDue bills them or, if they reach back too far, waits for the
// user.
Result<Template> Service::SetPaused(int64_t id, bool paused) const {
  auto tx = TRY_WRAP(db->Begin(), "begin tx");
  auto before = TRY(loadTemplate(tx.conn(), id));
  // Asking for the state the template already has succeeds without touching updated_at or adding a
  // trail entry.
  if (before.isPaused == paused) {
    TRY_WRAP(tx.Commit(), "commit");
    return before;
  }
  auto changed =
      tx->Attempt("UPDATE recurring_templates SET is_paused = ?, updated_at = ? WHERE id = ?",
                  paused, clock->Timestamp(), id);
  if (!changed) return tl::unexpected(mapErr(changed.error()));
  auto after = TRY(loadTemplate(tx.conn(), id));
  TRY(activity::logTx(
      tx, activity,
      {kEntityType, id, "update",
       fmt::format("Recurring template {}: {}", paused ? "paused" : "resumed", after.name),
       json::Json(before), json::Json(after)}));
  TRY(tx.Commit());
  return after;
}

Result<Detail> Service::Get(int64_t id) const {
  // Template, lines and exemptions are loaded within a single Read call. catchUpTemplate relies on
  // this to see the moved schedule on each pass.
  return db->Read([&](db::Conn& conn) { return loadDetail(conn, id); });
}

Result<std::vector<Template>> Service::List() const {
  return db->Read([&](db::Conn& conn) -> Result<std::vector<Template>> {
    // Active templates come before paused ones, and within each group the earliest next run is
    // first. The id keeps the order stable when dates are equal.
    auto stmt = TRY_WRAP(conn.Prepare(std::string(kSelectTemplate) +
                                      " ORDER BY t.is_paused ASC, t.next_run_date ASC, t.id ASC"),
                         "query templates");
    std::vector<Template> out;
    while (TRY_WRAP(stmt.Step(), "iterate templates")) out.push_back(scanTemplate(stmt));
    return out;
  });
}

}  // namespace ledgora::recurring
