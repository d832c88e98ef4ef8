/*
 * Decides whether a file can be opened as this program's database, without writing to it. The path
 * becomes a read-only SQLite URI, then the checks run from general to particular: integrity,
 * schema version, and the tables that version must hold. The first check to fail gives the caller
 * its message.
 */
#include "db/check.h"

#include <sqlite3.h>

#include <algorithm>

#include <fmt/format.h>

#include "db/open.h"

namespace ledgora::db {
namespace {

// SQLite reads a file name in a URI with %-escapes; everything outside the
// plain characters is escaped so no path can add options of its own.
std::string fileUri(const std::filesystem::path& path) {
  // The path "/a b?.db" becomes "file:/a%20b%3F.db?immutable=1"; with immutable set, SQLite takes
  // no locks on the file.
  std::string uri = "file:";
  for (unsigned char c : path.string()) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
    uri += plain ? std::string(1, static_cast<char>(c)) : fmt::format("%{:02X}", c);
  }
  return uri + "?immutable=1";
}

struct Handle {
  sqlite3* db = nullptr;
  // SQLite can hand back a handle even when the open fails, so that path needs the close too;
  // closing null does nothing.
  ~Handle() { sqlite3_close_v2(db); }
};

// Gives the first column of each row, with NULL as empty text. A step that fails after some rows
// discards them and returns the error.
Result<std::vector<std::string>> column(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) return Fail(sqlite3_errmsg(db));
  std::vector<std::string> rows;
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    auto* text = sqlite3_column_text(stmt, 0);
    rows.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
  }
  sqlite3_finalize(stmt);
  if (rc != SQLITE_DONE) return Fail(sqlite3_errmsg(db));
  return rows;
}

}  // namespace

// The list comes sorted by version, so the last is the highest. Zero, for an unreadable or empty
// list, makes CheckRestorable refuse any version as too new.
int KnownSchemaVersion() {
  auto migrations = loadMigrationFiles(embeddedMigrations());
  if (!migrations || migrations->empty()) return 0;
  return migrations->back().version;
}

Status CheckRestorable(const std::filesystem::path& path, Reading reading) {
  Handle h;
  if (sqlite3_open_v2(fileUri(path).c_str(), &h.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                      nullptr) != SQLITE_OK) {
    return Fail(fmt::format("open: {}", h.db ? sqlite3_errmsg(h.db) : "out of memory"));
  }
  if (reading == Reading::Mapped) {
    sqlite3_exec(h.db, "PRAGMA mmap_size = 2147418112", nullptr, nullptr, nullptr);
  }
  // SQLite reads the file lazily, so one that is no database is usually found out here rather than
  // at the open.
  auto integrity = column(h.db, "PRAGMA integrity_check");
  if (!integrity)
    return Fail(fmt::format("not a readable database: {}", integrity.error().message));
  if (integrity->empty() || integrity->front() != "ok") {
    return Fail(fmt::format("the database failed its integrity check: {}",
                            integrity->empty() ? "no answer" : integrity->front()));
  }
  auto tables = TRY(column(h.db, "SELECT name FROM sqlite_master WHERE type = 'table'"));
  auto has = [&](std::string_view name) {
    return std::find(tables.begin(), tables.end(), name) != tables.end();
  };
  if (!has("schema_version")) return Fail("it has no schema version — not a Ledgora database");
  auto versions = TRY(column(h.db, "SELECT version FROM schema_version WHERE id = 1"));
  // A missing row, a NULL and text that is no number all come out as 0, which the next line
  // refuses.
  int version = versions.empty() ? 0 : std::atoi(versions.front().c_str());
  if (version < 1) return Fail("its schema version is unreadable — not a Ledgora database");
  if (version > KnownSchemaVersion()) {
    return Fail(fmt::format(
        "it was made by a newer version of Ledgora (schema {}, this version opens up to {}) — "
        "update Ledgora first",
        version, KnownSchemaVersion()));
  }
  // The invoice tables arrived with schema 2; an older file gains them at open.
  if (version >= 2) {
    for (const char* table : {"invoices", "invoice_lines", "invoice_payments"}) {
      if (!has(table))
        return Fail(fmt::format("it has no {} table — not a Ledgora database", table));
    }
  }
  return Ok();
}

}  // namespace ledgora::db
