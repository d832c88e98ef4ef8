#include "db/changes.h"

// Debian's SQLite is built with the pre-update hook; its declarations are
// shown only on request.
#define SQLITE_ENABLE_PREUPDATE_HOOK 1
#include <sqlite3.h>

#include <string_view>

namespace ledgora::db {
namespace {

// SQLite calls this before every row a statement inserts, updates or
// deletes, those of triggers and foreign-key actions too, and a whole table
// emptied at once row by row (the update hook misses those last two).
void onRowChanging(void* changed, sqlite3*, int, const char* database, const char* table,
                   sqlite3_int64, sqlite3_int64) {
  // Temporary and attached databases are not the books.
  if (std::string_view(database) != "main") return;
  static_cast<ChangedTables*>(changed)->Add(table);
}

}  // namespace

void ChangedTables::Watch(sqlite3* handle) {
  sqlite3_preupdate_hook(handle, onRowChanging, this);
}

void ChangedTables::Add(std::string_view table) {
  if (!tables_.contains(table)) tables_.emplace(table);
}

std::pair<TableNames, AfterCommit> ChangedTables::TakeCommitted() {
  TableNames tables;
  tables.swap(tables_);
  if (tables.empty() || !report_) return {};
  return {std::move(tables), report_};
}

}  // namespace ledgora::db
