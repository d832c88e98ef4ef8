// Catch-ups that reach back more than a year. Nobody means to bill years of
// periods at once: such a start date is a typing slip or a template resumed
// after a long pause. The template waits, bills nothing, and the user
// chooses: every missed period, only the latest, or none.
#include <fmt/format.h>

#include "base/text.h"
#include "logging/logging.h"
#include "recurring/internal.h"
#include "recurring/schedule.h"
#include "recurring/service.h"

namespace ledgora::recurring {
namespace {

// The count includes the run named in latest, so it starts at 1.
struct Missed {
  std::string latest;  // the last run on or before the day
  int64_t count = 0;
};

// The runs from the template's next run up to the day (or its end date).
Result<Missed> missedRuns(const Template& t, const std::string& day) {
  // Dates are compared as text, here and in the loop below, so they must share a form whose text
  // order is the order of the days.
  std::string limit = t.endDate && *t.endDate < day ? *t.endDate : day;
  // The next run is counted without a test, so it must not lie after the limit. A monthly template
  // due on 2023-01-10, seen on 2024-03-05, steps on to 2024-02-10 and stops because 2024-03-10 is
  // past the limit: 14 runs.
  Missed m{t.nextRunDate, 1};
  while (true) {
    auto next = TRY(advance(m.latest, t.cadence, t.dayOfMonth, t.dayOfWeek));
    if (next > limit) return m;
    m.latest = std::move(next);
    ++m.count;
  }
}

Status holdForDecision(const Service& svc, const Template& t) {
  auto tx = TRY_WRAP(svc.db->Begin(), "begin tx");
  // Only if no other pass moved or marked it meanwhile.
  TRY_WRAP(tx->Exec("UPDATE recurring_templates SET catch_up = ?, updated_at = ? "
                    "WHERE id = ? AND catch_up IS NULL AND next_run_date = ?",
                    kCatchUpWaiting, svc.clock->Timestamp(), t.id, t.nextRunDate),
           "hold catch-up");
  // No row changed means that another pass got there first. That is not a failure, and leaving
  // here writes no activity entry.
  if (tx->Changes() == 0) return Ok();
  // Read back inside the same transaction, so the activity entry shows the row as this update left
  // it and is committed together with it.
  auto after = TRY(loadTemplate(tx.conn(), t.id));
  TRY(activity::logTx(
      tx, svc.activity,
      {kEntityType, t.id, "update",
       fmt::format(
           "Recurring template {} waits for a decision: runs missed since {} were not billed",
           text::Quote(t.name), t.nextRunDate),
       json::Json(t), json::Json(after)}));
  TRY_WRAP(tx.Commit(), "commit");
  logging::Warn(
      "recurring: catch-up reaches back more than a year — waiting for the user to choose",
      {{"template", static_cast<long long>(t.id)}, {"name", t.name}, {"nextRun", t.nextRunDate}});
  return Ok();
}

// The schedule and state the choice leaves, and how the activity log tells it.
struct Decision {
  std::string nextRun;
  // Empty clears the mark in the database; kCatchUpAll stays there until finishCatchUps removes
  // it.
  std::optional<std::string> catchUp;
  std::string summary;
};

// Only the schedule is worked out here; nothing is written. With 14 runs missed from 2023-01-10 to
// 2024-02-10, "all" keeps 2023-01-10, "latest" moves to 2024-02-10 and skips 13, and skipping
// moves to 2024-03-10. The last branch takes whatever choice is left, so the caller must have
// refused unknown ones.
Result<Decision> decide(const Template& t, const std::string& choice, const std::string& day) {
  auto missed = TRY(missedRuns(t, day));
  auto name = text::Quote(t.name);
  if (choice == kCatchUpAll) {
    return Decision{t.nextRunDate, std::string(kCatchUpAll),
                    fmt::format("Recurring template {}: billing all {} missed runs since {}", name,
                                missed.count, t.nextRunDate)};
  }
  if (choice == kCatchUpLatest) {
    return Decision{
        missed.latest, std::nullopt,
        fmt::format("Recurring template {}: skipped {} missed runs, billing only the one of {}",
                    name, missed.count - 1, missed.latest)};
  }
  auto next = TRY(advance(missed.latest, t.cadence, t.dayOfMonth, t.dayOfWeek));
  return Decision{next, std::nullopt,
                  fmt::format("Recurring template {}: skipped {} missed runs, next run {}", name,
                              missed.count, next)};
}

}  // namespace

// A next run exactly on the limit is not too far back. Where yearBefore gives no date, the
// template is not held.
bool reachesBackTooFar(const Template& t, const std::string& day) {
  auto limit = yearBefore(day);
  return limit && t.nextRunDate < *limit;
}

// A failure is logged and counted in the result rather than returned, so one template does not cut
// short the caller's work.
void waitForDecision(const Service& svc, const Template& t, GenerateDueResult& result) {
  if (auto held = holdForDecision(svc, t); !held) {
    logging::Error("recurring: could not hold a catch-up for a decision",
                   {{"template", static_cast<long long>(t.id)}, {"err", held.error()}});
    ++result.failed;
  }
}

// Drops the "all" mark from each template whose next run is no longer more than a year back. The
// >= is the exact opposite of the test in reachesBackTooFar, so the recorded choice lasts as long
// as the template would still count as too far behind.
void finishCatchUps(db::Db& db, const std::string& day) {
  auto limit = yearBefore(day);
  if (!limit) return;
  auto cleared = [&]() -> Status {
    auto tx = TRY_WRAP(db.Begin(), "begin tx");
    TRY_WRAP(tx->Exec("UPDATE recurring_templates SET catch_up = NULL "
                      "WHERE catch_up = ? AND next_run_date >= ?",
                      kCatchUpAll, *limit),
             "finish catch-ups");
    return tx.Commit();
  }();
  if (!cleared) logging::Error("recurring: could not finish catch-ups", {{"err", cleared.error()}});
}

// A failed count is logged and answered as 0, so callers cannot tell it from no template waiting.
int64_t countAwaitingDecision(db::Db& db) {
  auto count = db.Read([](db::Conn& conn) -> Result<int64_t> {
    auto stmt = TRY_WRAP(
        conn.Query("SELECT COUNT(*) FROM recurring_templates WHERE catch_up = ?", kCatchUpWaiting),
        "count waiting templates");
    TRY_WRAP(stmt.Step(), "count waiting templates");
    return stmt.Int(0);
  });
  if (!count) {
    logging::Error("recurring: could not count templates waiting for a decision",
                   {{"err", count.error()}});
    return 0;
  }
  return *count;
}

// Works in two stages: the choice is committed in a transaction of its own, then the invoices are
// generated. If generating fails, the choice stays saved.
Result<CatchUpResult> Service::ResolveCatchUp(int64_t id, const std::string& choice) const {
  if (choice != kCatchUpAll && choice != kCatchUpLatest && choice != kCatchUpSkip) {
    return Fail(
        fmt::format("unknown catch-up choice {} — choose all, latest or skip", text::Quote(choice)),
        ErrorKind::Invalid);
  }
  // Read once, so that the decision and the generating use the same day even if midnight passes
  // between them.
  const auto day = clock->Today();
  {
    auto tx = TRY_WRAP(db->Begin(), "begin tx");
    auto before = TRY(loadTemplate(tx.conn(), id));
    // Tested inside the transaction that records the choice. Since each choice replaces the
    // waiting mark, a second answer for the same template is refused here.
    if (before.catchUp != kCatchUpWaiting) {
      return Fail("this template is not waiting for a catch-up decision", ErrorKind::Invalid);
    }
    // Skipping bills nothing, so it stays possible when the customer is archived.
    if (choice != kCatchUpSkip) TRY(refuseArchivedCustomer(before));
    auto decision = TRY(decide(before, choice, day));
    TRY_WRAP(
        tx->Exec("UPDATE recurring_templates SET next_run_date = ?, catch_up = ?, updated_at = ? "
                 "WHERE id = ?",
                 decision.nextRun, decision.catchUp, clock->Timestamp(), id),
        "record catch-up choice");
    auto after = TRY(loadTemplate(tx.conn(), id));
    TRY(activity::logTx(
        tx, activity,
        {kEntityType, id, "update", decision.summary, json::Json(before), json::Json(after)}));
    TRY_WRAP(tx.Commit(), "commit");
  }
  GenerateDueResult generated;
  catchUpTemplate(*this, id, day, generated);
  // Has to follow the generating, because the next run date it leaves decides whether the mark can
  // go. It covers marked templates in general, not just this one.
  finishCatchUps(*db, day);
  if (generated.failed > 0) {
    return Fail(
        "your choice is saved, but generating the invoices failed — Ledgora retries at the next "
        "hourly "
        "run; Settings → App → Open log says why");
  }
  // The template is loaded again, since the steps after the commit may have changed its next run
  // and its mark.
  return CatchUpResult{std::move(generated.created), TRY(Get(id)).tmpl};
}

}  // namespace ledgora::recurring
