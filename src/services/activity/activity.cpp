/*
 * Adds rows to the activity_log table and reads them back as entries for the interface. logTx
 * inserts through the transaction its caller holds, while List opens a read on the service's own
 * handle. Snapshots become JSON text on the way in and stay text on the way out, so before and
 * after are sent as strings, not nested objects.
 */
#include "activity/activity.h"

namespace ledgora::activity {
namespace {

// Sent only. The entity id stays out of the JSON; absent snapshots leave
// their keys out.
constexpr json::Fields kEntry{
    json::Key("id", &Entry::id),
    json::Key("timestamp", &Entry::timestamp),
    json::Key("entityType", &Entry::entityType),
    json::Key("action", &Entry::action),
    json::Key("summary", &Entry::summary),
    json::Key("before", &Entry::before)
        .OmittedWhenAbsent()
        .Note("The record before the change, as JSON text; absent when there was none."),
    json::Key("after", &Entry::after)
        .OmittedWhenAbsent()
        .Note("The record after the change, as JSON text; absent when there is none."),
};

}  // namespace

void to_json(json::Json& j, const Entry& e) {
  j = kEntry.Write(e);
}
// Built from the same kEntry table as to_json, so the described record and the sent one keep the
// same keys.
json::Ordered Describe(json::Schema& schema, const Entry*) {
  return schema.Record("ActivityEntry", kEntry);
}

std::optional<std::string> jsonOrNil(const Snapshot& value) {
  // This tests the optional, not the JSON inside it: a snapshot holding a JSON null is stored as
  // the text "null".
  if (!value) return std::nullopt;
  // Invalid UTF-8 in a snapshot is replaced rather than failing the change.
  return value->dump(-1, ' ', false, json::Json::error_handler_t::replace);
}

Status logTx(db::Tx& tx, const Service* trail, const Change& change) {
  if (!trail) return Ok();
  TRY_WRAP(tx->Exec("INSERT INTO activity_log (timestamp, entity_type, entity_id, action, "
                    "summary, before_json, after_json) VALUES (?, ?, ?, ?, ?, ?, ?)",
                    trail->clock->Timestamp(), change.entityType, change.entityId, change.action,
                    change.summary, jsonOrNil(change.before), jsonOrNil(change.after)),
           "insert activity_log");
  return Ok();
}

Result<std::vector<Entry>> Service::List(const std::string& entityType, int64_t limit) const {
  // An out-of-range limit falls back to 100 and is not clamped: 5000 gives 100 rows, not 1000.
  if (limit < 1 || limit > 1000) limit = 100;
  return db->Read([&](db::Conn& conn) -> Result<std::vector<Entry>> {
    auto stmt = TRY_WRAP(
        conn.Query("SELECT id, timestamp, entity_type, entity_id, action, summary, before_json, "
                   "after_json FROM activity_log WHERE (?1 = '' OR entity_type = ?1) "
                   "ORDER BY id DESC LIMIT ?2",
                   entityType, limit),
        "query activity_log");
    std::vector<Entry> out;
    while (TRY_WRAP(stmt.Step(), "iterate activity_log rows")) {
      // Columns are read by position, so the SELECT list and the fields of Entry must keep the
      // same order.
      out.push_back(Entry{stmt.Int(0), stmt.Text(1), stmt.Text(2), stmt.OptInt(3), stmt.Text(4),
                          stmt.Text(5), stmt.OptText(6), stmt.OptText(7)});
    }
    return out;
  });
}

}  // namespace ledgora::activity
