#pragma once
// Recurring invoice templates: create, change, pause, read, and the
// generation of their invoices exactly once per billing period.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "activity/activity.h"
#include "base/error.h"
#include "clock/clock.h"
#include "dates/dates.h"
#include "db/db.h"
#include "recurring/records.h"

namespace ledgora::recurring {

struct Service {
  std::shared_ptr<db::Db> db;
  const activity::Service* activity = nullptr;        // absent: changes are not logged
  const clock::Clock* clock = &clock::SystemClock();  // today's date and the stamps written

  Result<Detail> Create(const CreateInput& in) const;
  Result<Detail> Update(int64_t id, const CreateInput& in) const;
  Status Delete(int64_t id) const;
  Result<Template> SetPaused(int64_t id, bool paused) const;
  Result<Detail> Get(int64_t id) const;
  // Active templates first, soonest first; never null.
  Result<std::vector<Template>> List() const;

  // The catch-up of every missed period of every due template. Fails only
  // when the due templates cannot be read; a failing template is logged,
  // counted and retried by the next call.
  Result<GenerateDueResult> GenerateDue() const;
  // The invoice of today's period for one template, unless it has one.
  Result<RunNowResult> RunNow(int64_t id) const;
  // The user's answer for a template whose catch-up waits: "all" bills
  // every missed period, "latest" only the latest run on or before today,
  // "skip" none (the schedule resumes after today).
  Result<CatchUpResult> ResolveCatchUp(int64_t id, const std::string& choice) const;
};

// Reads on a held connection, inside a transaction or not.
Result<Template> loadTemplate(db::Conn& conn, int64_t id);
Result<Detail> loadDetail(db::Conn& conn, int64_t id);

// Storage constraint failures as sentences; anything else unchanged.
Error mapErr(const db::Failure& failure);

Status Validate(const CreateInput& in);

}  // namespace ledgora::recurring
