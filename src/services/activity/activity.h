#pragma once
// The audit trail: one row per user-visible change, written in the same
// transaction as the change itself.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "clock/clock.h"
#include "db/db.h"

namespace ledgora::activity {

struct Entry {
  int64_t id = 0;
  std::string timestamp;
  std::string entityType;
  std::optional<int64_t> entityId;  // never sent to the interface
  std::string action;
  std::string summary;
  std::optional<std::string> before;
  std::optional<std::string> after;
};

void to_json(json::Json& j, const Entry& e);
json::Ordered Describe(json::Schema& schema, const Entry*);

// A snapshot: any JSON value, or nothing.
using Snapshot = std::optional<json::Json>;

struct Service {
  std::shared_ptr<db::Db> db;
  const clock::Clock* clock = &clock::SystemClock();  // stamps the rows

  Result<std::vector<Entry>> List(const std::string& entityType, int64_t limit) const;
};

// One change as the trail records it.
struct Change {
  std::string entityType;
  std::optional<int64_t> entityId;
  std::string action;
  std::string summary;
  Snapshot before;
  Snapshot after;
};

// Writes one row inside the caller's transaction, stamped by the trail's
// clock; without a trail, nothing.
Status logTx(db::Tx& tx, const Service* trail, const Change& change);

std::optional<std::string> jsonOrNil(const Snapshot& value);

}  // namespace ledgora::activity
