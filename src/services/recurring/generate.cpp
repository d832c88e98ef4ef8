// Turning templates into invoices. Each period is one transaction holding
// the invoice, its run marker and the schedule move, so a crash leaves
// either all three or none; the marker's (template, period) key is what
// keeps a period from being billed twice.
#include <fmt/format.h>

#include "base/text.h"
#include "invoices/service.h"
#include "logging/logging.h"
#include "recurring/internal.h"
#include "recurring/schedule.h"
#include "recurring/service.h"

namespace ledgora::recurring {
namespace {

// More periods than this wait for the next call, so one call stays bounded.
constexpr int kMaxPassesPerTemplate = 400;

// The two zeros tell three cases apart. {0, 0} means the period has no row yet, {7, 0} means row 7
// exists but its invoice is gone, and {7, 42} means invoice 42 already bills the period. Callers
// bill in the first two cases, and recordRunTx picks between inserting and updating by the id.
struct Marker {
  int64_t id = 0;         // 0: the period never ran
  int64_t invoiceId = 0;  // 0: never ran, or its invoice was deleted
};

Result<Marker> findMarker(db::Tx& tx, int64_t templateId, const std::string& periodKey) {
  auto stmt = TRY_WRAP(tx->Query("SELECT id, invoice_id FROM recurring_runs "
                                 "WHERE template_id = ? AND period_key = ?",
                                 templateId, periodKey),
                       "check existing run");
  // No row is the normal answer for a period not billed yet, so it comes back as an empty marker
  // and not as an error.
  if (!TRY_WRAP(stmt.Step(), "check existing run")) return Marker{};
  // A NULL invoice_id is read as 0, which callers treat as a period free to be billed again.
  return Marker{stmt.Int(0), stmt.OptInt(1).value_or(0)};
}

// Read here rather than through the customer record: generation needs
// only this one column of it.
Result<std::string> customerBuyerReference(db::Tx& tx, int64_t customerId) {
  auto stmt = TRY_WRAP(
      tx->Query("SELECT COALESCE(buyer_reference, '') FROM customers WHERE id = ?", customerId),
      "read customer's buyer reference");
  // A customer row that can't be found gives an empty reference here, the same as a customer who
  // has none.
  if (!TRY_WRAP(stmt.Step(), "read customer's buyer reference")) return std::string();
  return stmt.Text(0);
}

// Copies the template into an invoice input and creates the invoice inside the caller's
// transaction. Nothing is committed here, so the caller must still write the run marker and the
// schedule before its own commit.
Result<invoices::Detail> createInvoiceTx(db::Tx& tx, const activity::Service* activity,
                                         const clock::Clock& clock, const Detail& d,
                                         const std::string& issueDate) {
  const auto& t = d.tmpl;
  invoices::CreateInput in;
  in.customerId = t.customerId;
  in.issueDate = issueDate;
  // Payment terms count in calendar days from the issue date: 2026-01-31 with 30 days falls due on
  // 2026-03-02.
  in.dueDate = TRY(dates::AddDays(issueDate, t.paymentTermsDays));
  in.currencyCode = t.currencyCode;
  // The template's autoSend flag decides the status the invoice starts in, so an unattended run
  // can produce invoices that are already marked as sent.
  in.status = t.autoSend ? invoices::kSent : invoices::kDraft;
  in.notes = t.notes.value_or("");
  in.footerOverride = t.footerOverride.value_or("");
  in.lines.reserve(d.lines.size());
  for (const auto& l : d.lines) {
    in.lines.push_back(invoices::LineInput{l.description, l.quantity, l.unitPrice,
                                           l.discountPercent, l.taxLabel, l.taxRatePercent,
                                           l.unitCode, l.vatCategory});
  }
  in.vatExemptions = d.vatExemptions;
  in.buyerReference = TRY(customerBuyerReference(tx, t.customerId));
  auto made = invoices::CreateTx(tx, activity, clock, in);
  // The template id is added to the error because one generation call can work through many
  // templates.
  if (!made)
    return tl::unexpected(Wrap(fmt::format("create invoice from template {}", t.id), made.error()));
  return made;
}

// Points the period's marker at the new invoice: a new marker, or the one
// whose invoice was deleted.
Status recordRunTx(db::Tx& tx, const Marker& marker, int64_t templateId,
                   const std::string& periodKey, int64_t invoiceId, const std::string& now) {
  // An existing marker is updated in place, so a period keeps a single row even when its invoice
  // was deleted and billed anew.
  if (marker.id == 0) {
    TRY_WRAP(tx->Exec("INSERT INTO recurring_runs (template_id, period_key, invoice_id, "
                      "generated_at) VALUES (?, ?, ?, ?)",
                      templateId, periodKey, invoiceId, now),
             "record run");
  } else {
    TRY_WRAP(tx->Exec("UPDATE recurring_runs SET invoice_id = ?, generated_at = ? WHERE id = ?",
                      invoiceId, now, marker.id),
             "refill run");
  }
  return Ok();
}

// Takes the open transaction so that the trail entry belongs to the same unit of work as the
// invoice it describes.
Status logGenerationTx(db::Tx& tx, const activity::Service* activity, const Template& t,
                       const invoices::Invoice& invoice, const std::string& periodKey,
                       const std::string& issueDate) {
  json::Json after = {
      {"invoiceId", invoice.id}, {"periodKey", periodKey}, {"issueDate", issueDate}};
  return activity::logTx(tx, activity,
                         {.entityType = kEntityType,
                          .entityId = t.id,
                          .action = "update",
                          .summary = fmt::format("Recurring template {} generated invoice {}",
                                                 text::Quote(t.name), invoice.number),
                          .after = std::move(after)});
}

// {false, 0} means the schedule had changed and nothing was done, {false, id} means the period was
// already billed, and {true, id} means a new invoice.
struct Outcome {
  bool created = false;
  int64_t invoiceId = 0;
};

// The template's scheduled period, billed unless its marker already holds
// an invoice; either way the schedule moves on to the next run.
Result<Outcome> generatePeriod(const Service& svc, const Detail& d) {
  const auto& t = d.tmpl;
  // The invoice is dated on the scheduled day, not on the day the code happens to run, so a late
  // run for 2026-05-01 still carries that date.
  const std::string runDate = t.nextRunDate;
  const auto periodKey = computePeriodKey(t.cadence, runDate);
  // Worked out before the transaction begins, so a template with a bad anchor or cadence fails
  // without having opened one.
  const auto nextDate = TRY(advance(runDate, t.cadence, t.dayOfMonth, t.dayOfWeek));

  auto tx = TRY_WRAP(svc.db->Begin(), "begin tx");
  // Another generation may have moved the schedule since the template was
  // read; acting on the old date would walk it back.
  {
    auto stmt =
        TRY_WRAP(tx->Query("SELECT next_run_date FROM recurring_templates WHERE id = ?", t.id),
                 "check schedule");
    // Leaves without a commit, and nothing has been written at this point. The loop in
    // catchUpTemplate then loads the template again and goes on from its current date.
    if (!TRY_WRAP(stmt.Step(), "check schedule") || stmt.Text(0) != runDate) return Outcome{};
  }
  const auto marker = TRY(findMarker(tx, t.id, periodKey));
  const auto now = svc.clock->Timestamp();
  // Used by both paths below, so an already billed period and a new invoice move the schedule in
  // the same way. last_run_date takes the scheduled day, which Update later uses as its lower
  // limit.
  auto moveOn = [&]() -> Status {
    TRY_WRAP(tx->Exec("UPDATE recurring_templates SET next_run_date = ?, last_run_date = ?, "
                      "updated_at = ? WHERE id = ?",
                      nextDate, runDate, now, t.id),
             "advance template");
    return Ok();
  };
  // RunNow may have billed this period ahead of its schedule. The date still has to move, or each
  // later pass would stop at the same period.
  if (marker.invoiceId != 0) {
    TRY(moveOn());
    TRY_WRAP(tx.Commit(), "commit");
    return Outcome{false, marker.invoiceId};
  }
  // The invoice comes first because the marker stores its id. The commit comes after the log
  // entry, so an error in any step before it returns with nothing committed.
  auto invoice = TRY(createInvoiceTx(tx, svc.activity, *svc.clock, d, runDate));
  TRY(recordRunTx(tx, marker, t.id, periodKey, invoice.invoice.id, now));
  TRY(moveOn());
  TRY(logGenerationTx(tx, svc.activity, t, invoice.invoice, periodKey, runDate));
  TRY_WRAP(tx.Commit(), "commit");
  return Outcome{true, invoice.invoice.id};
}

}  // namespace

// Bills one period per pass and reloads the template each time, because generatePeriod moves the
// date in the database and not in the loaded copy. With a monthly run due 2026-03-01 and day
// 2026-05-10, three passes bill March, April and May, and the fourth sees 2026-06-01 and returns.
// The customer's archived state is not tested here, so callers rule it out first, as GenerateDue
// does in its query.
void catchUpTemplate(const Service& svc, int64_t id, const std::string& day,
                     GenerateDueResult& result) {
  for (int pass = 0; pass < kMaxPassesPerTemplate; ++pass) {
    auto d = svc.Get(id);
    if (!d) {
      logging::Error("recurring: load template",
                     {{"template", static_cast<long long>(id)}, {"err", d.error()}});
      ++result.failed;
      return;
    }
    const auto& t = d->tmpl;
    // Dates are compared as text, which matches calendar order for zero-padded year-month-day
    // strings. A run due on the day itself is still billed.
    if (t.isPaused || t.nextRunDate > day || pastEnd(t) || t.catchUp == kCatchUpWaiting) return;
    // Only an empty catch-up state leads to the question. Once the state is "all", the same old
    // date goes straight on to billing.
    if (!t.catchUp && reachesBackTooFar(t, day)) {
      waitForDecision(svc, t, result);
      return;
    }
    auto outcome = generatePeriod(svc, *d);
    // Stops at the first failure so that later periods are not billed ahead of this one. The next
    // call starts again from the date still stored.
    if (!outcome) {
      logging::Error("recurring: generation failed — will retry next tick",
                     {{"template", static_cast<long long>(id)},
                      {"name", t.name},
                      {"nextRun", t.nextRunDate},
                      {"err", outcome.error()}});
      ++result.failed;
      return;
    }
    // Periods that were already billed are left out, so the list holds only invoices made by this
    // call.
    if (outcome->created && outcome->invoiceId > 0) result.created.push_back(outcome->invoiceId);
  }
}

namespace {

Result<std::vector<int64_t>> dueTemplateIds(db::Db& db, const std::string& today) {
  return db.Read([&](db::Conn& conn) -> Result<std::vector<int64_t>> {
    // IS NOT treats a NULL catch_up as different from 'waiting'; with <> the comparison would be
    // NULL and drop each template that has no catch-up state. catchUpTemplate repeats the pause,
    // date and state tests, since they can change after this query.
    auto stmt = TRY_WRAP(
        conn.Query(
            "SELECT t.id FROM recurring_templates t JOIN customers c ON c.id = t.customer_id "
            "WHERE t.is_paused = 0 AND c.is_archived = 0 AND t.next_run_date <= ? "
            "AND (t.end_date IS NULL OR t.end_date >= t.next_run_date) "
            "AND t.catch_up IS NOT 'waiting'",
            today),
        "query due templates");
    std::vector<int64_t> ids;
    while (TRY_WRAP(stmt.Step(), "iterate due templates")) ids.push_back(stmt.Int(0));
    return ids;
  });
}

// Logged, never failing: the skip is news for the log, not an error.
int64_t logArchivedSkips(db::Db& db, const std::string& today) {
  return db.Read([&](db::Conn& conn) -> int64_t {
    auto stmt = conn.Query(
        "SELECT t.id, t.name, c.name FROM recurring_templates t "
        "JOIN customers c ON c.id = t.customer_id "
        "WHERE t.is_paused = 0 AND c.is_archived = 1 AND t.next_run_date <= ?",
        today);
    if (!stmt) {
      logging::Error("recurring: could not check for due templates with archived customers",
                     {{"err", stmt.error()}});
      return 0;
    }
    int64_t count = 0;
    while (true) {
      auto row = stmt->Step();
      // A read error ends the loop but keeps the count reached so far, so the caller still gets a
      // number.
      if (!row) {
        logging::Error("recurring: iterate archived-due templates", {{"err", row.error()}});
        break;
      }
      if (!*row) break;
      logging::Warn("recurring: template due but customer is archived — skipping",
                    {{"template", static_cast<long long>(stmt->Int(0))},
                     {"name", stmt->Text(1)},
                     {"customer", stmt->Text(2)}});
      ++count;
    }
    return count;
  });
}

}  // namespace

// The end date itself can still be billed: with an end of 2026-06-30, a run on that day passes and
// one on 2026-07-01 does not. Without an end date the answer is false.
bool pastEnd(const Template& t) {
  return t.endDate && *t.endDate < t.nextRunDate;
}

Status refuseArchivedCustomer(const Template& t) {
  if (!t.customerArchived) return Ok();
  return Fail(fmt::format("customer {} is archived — restore them before generating invoices",
                          text::Quote(t.customerName)),
              ErrorKind::Invalid);
}

// Only a failure to list the due templates fails the whole call; a template that fails is counted
// in the result and the others still run. The day is read once, so a call that crosses midnight
// uses one date throughout.
Result<GenerateDueResult> Service::GenerateDue() const {
  const auto day = clock->Today();
  auto ids = TRY(dueTemplateIds(*db, day));
  GenerateDueResult result;
  result.skippedArchived = logArchivedSkips(*db, day);
  result.dueTemplates = static_cast<int64_t>(ids.size());
  for (int64_t id : ids) catchUpTemplate(*this, id, day, result);
  // Runs after the loop because it judges templates by how far billing has come. The waiting
  // templates are counted last, since the loop may have just added some.
  finishCatchUps(*db, day);
  result.awaitingDecision = countAwaitingDecision(*db);
  return result;
}

// Bills the period that holds today, dated today. Pause, end date and catch-up state are not
// consulted; only an archived customer is refused. A second call in the same period returns the
// first invoice with created set to false.
Result<RunNowResult> Service::RunNow(int64_t id) const {
  const auto day = clock->Today();
  auto tx = TRY_WRAP(db->Begin(), "begin tx");
  auto d = TRY(loadDetail(tx.conn(), id));
  const auto& t = d.tmpl;
  TRY(refuseArchivedCustomer(t));
  const auto periodKey = computePeriodKey(t.cadence, day);
  const auto marker = TRY(findMarker(tx, t.id, periodKey));
  if (marker.invoiceId != 0) {
    // Stays empty if the invoice row can't be found. The inner braces end the statement's life
    // before the commit.
    std::string number;
    {
      auto stmt = TRY_WRAP(tx->Query("SELECT number FROM invoices WHERE id = ?", marker.invoiceId),
                           "read existing invoice");
      if (TRY_WRAP(stmt.Step(), "read existing invoice")) number = stmt.Text(0);
    }
    TRY_WRAP(tx.Commit(), "commit");
    return RunNowResult{false, marker.invoiceId, number};
  }

  auto invoice = TRY(createInvoiceTx(tx, activity, *clock, d, day));
  const auto now = clock->Timestamp();
  TRY(recordRunTx(tx, marker, t.id, periodKey, invoice.invoice.id, now));
  // With a monthly run on 2026-05-15 and today 2026-05-03, both keys are "2026-05", so the
  // schedule jumps to 2026-06-15. If the next run is still 2026-04-15, the keys differ and April
  // stays due; when the schedule later reaches May, generatePeriod finds this marker and only
  // moves on.
  if (computePeriodKey(t.cadence, t.nextRunDate) == periodKey) {
    // Today's invoice stands in for this period's scheduled run.
    auto next = TRY(advance(t.nextRunDate, t.cadence, t.dayOfMonth, t.dayOfWeek));
    TRY_WRAP(tx->Exec("UPDATE recurring_templates SET next_run_date = ?, last_run_date = ?, "
                      "updated_at = ? WHERE id = ?",
                      next, day, now, t.id),
             "advance template");
  } else {
    TRY_WRAP(
        tx->Exec("UPDATE recurring_templates SET last_run_date = ?, updated_at = ? WHERE id = ?",
                 day, now, t.id),
        "touch template");
  }
  TRY(logGenerationTx(tx, activity, t, invoice.invoice, periodKey, day));
  TRY_WRAP(tx.Commit(), "commit");
  return RunNowResult{true, invoice.invoice.id, invoice.invoice.number};
}

}  // namespace ledgora::recurring
