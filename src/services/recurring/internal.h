#pragma once
// Shared by the template operations and generation.
#include <cstdint>
#include <string>

#include "activity/activity.h"
#include "db/db.h"
#include "recurring/records.h"

namespace ledgora::recurring {

struct Service;

// What the activity trail calls a template.
inline constexpr const char* kEntityType = "recurring_template";

// Every missed period of one template up to `day`, within the per-call
// bound; a catch-up that reaches back too far is left to wait instead.
void catchUpTemplate(const Service& svc, int64_t id, const std::string& day,
                     GenerateDueResult& result);

bool pastEnd(const Template& t);
// Nothing is generated for an archived customer on request.
Status refuseArchivedCustomer(const Template& t);

// Whether the template's oldest missed run lies more than a year before `day`.
bool reachesBackTooFar(const Template& t, const std::string& day);
// Marks the template as waiting for the user, logged and recorded; a
// failure to do so counts as a failed template.
void waitForDecision(const Service& svc, const Template& t, GenerateDueResult& result);
// Templates billed back into the last year need no permission any more.
void finishCatchUps(db::Db& db, const std::string& day);
int64_t countAwaitingDecision(db::Db& db);

}  // namespace ledgora::recurring
