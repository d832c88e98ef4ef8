#pragma once
// Shared by the template operations and generation.
#include <cstdint>
#include <string>

#include "activity/activity.h"
#include "db/db.h"

namespace ledgora::recurring {

// One "recurring_template" activity row inside the caller's transaction;
// nothing when the service has no activity log.
Status logTx(db::Tx& tx, const activity::Service* activity, int64_t id, const std::string& summary,
             const char* action, const activity::Snapshot& before, const activity::Snapshot& after);

}  // namespace ledgora::recurring
