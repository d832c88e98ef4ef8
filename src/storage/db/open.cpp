#include "db/open.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <fmt/format.h>
#include <sqlite3.h>

#include "base/text.h"
#include "dates/dates.h"
#include "db/search_index.h"

namespace ledgora {
std::span<const EmbeddedFile> embeddedMigrationFiles();
}

namespace ledgora::db {
namespace {

struct Pragma {
  const char* name;
  const char* value;
};

constexpr Pragma kPragmas[] = {
    {"foreign_keys", "1"},
    {"journal_mode", "WAL"},
    {"synchronous", "NORMAL"},
    {"busy_timeout", "5000"},
};

// As long as busy_timeout waits.
constexpr auto kBusyWait = std::chrono::milliseconds(5000);

bool isBusy(Conn& conn) {
  return (sqlite3_extended_errcode(conn.Handle()) & 0xff) == SQLITE_BUSY;
}

// The switch to the write-ahead log reads the file, then asks for the write
// lock, and SQLite never waits for a lock while holding a read: on a fresh
// folder opened by several processes at once, a start meeting another's
// write would fail at once. So the switch is tried again for as long as any
// other lock is waited for.
Status runPragma(Conn& conn, const Pragma& p) {
  using namespace std::chrono_literals;
  auto sql = fmt::format("PRAGMA {} = {}", p.name, p.value);
  auto deadline = std::chrono::steady_clock::now() + kBusyWait;
  auto pause = 2ms;
  for (;;) {
    auto ran = conn.ExecScript(sql);
    if (ran || !isBusy(conn) || std::chrono::steady_clock::now() + pause > deadline) return ran;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, 50ms);
  }
}

// The busy wait is set before anything else: switching the journal, reading
// the version and migrating may all meet another process's lock, and each
// must wait it out rather than fail the start.
Status applyPragmas(Db& db) {
  auto isBusyTimeout = [](const Pragma& p) { return std::string_view(p.name) == "busy_timeout"; };
  return db.Read([&](Conn& conn) -> Status {
    for (bool busyPass : {true, false}) {
      for (const auto& p : kPragmas) {
        if (isBusyTimeout(p) != busyPass) continue;
        TRY(runPragma(conn, p));
      }
    }
    return Ok();
  });
}

}  // namespace

Result<std::string> buildDSN(const std::string& path) {
  if (path.find('?') != std::string::npos) {
    return Fail(fmt::format(
        "the data directory path contains a question mark ({}), which SQLite reads as the start "
        "of connection options — move the data directory, or pass --data-dir with a path that "
        "has no '?'",
        text::Quote(path)));
  }
  std::string dsn = path + "?";
  for (const auto& p : kPragmas) {
    if (dsn.back() != '?') dsn += '&';
    dsn += fmt::format("_pragma={}({})", p.name, p.value);
  }
  return dsn;
}

Result<std::shared_ptr<Db>> Open(const std::filesystem::path& dataDir) {
  auto path = (dataDir / "ledgora.db").string();
  TRY(buildDSN(path));
  auto opened = Db::OpenFile(path);
  if (!opened)
    return Fail(fmt::format("open sqlite at {}: {}", text::Quote(path), opened.error().message));
  auto db = *opened;
  // The pragmas are the first statements, so they double as the ping.
  if (auto ping = applyPragmas(*db); !ping) {
    db->Close();
    return tl::unexpected(Wrap("ping sqlite", ping.error()));
  }
  if (auto migrated = runMigrations(*db); !migrated) {
    db->Close();
    return tl::unexpected(migrated.error());
  }
  if (auto indexed = search::Install(*db); !indexed) {
    db->Close();
    return tl::unexpected(indexed.error());
  }
  return db;
}

Result<std::vector<Migration>> loadMigrationFiles(std::span<const EmbeddedFile> files) {
  std::vector<Migration> out;
  for (const auto& file : files) {
    std::string_view name = file.name;
    if (name.find('/') != std::string_view::npos || !name.ends_with(".sql")) continue;
    auto prefix = name.substr(0, name.find('_'));
    auto version = text::ParseInt(prefix);
    if (!version || *version < INT32_MIN || *version > INT32_MAX) {
      return Fail(
          fmt::format("migration filename {} does not start with a number", text::Quote(name)));
    }
    out.push_back({static_cast<int>(*version), std::string(name), std::string(file.data)});
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const Migration& a, const Migration& b) { return a.version < b.version; });
  return out;
}

Result<int> currentVersion(Conn& conn) {
  auto count = TRY_WRAP(conn.Query("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND "
                                   "name = 'schema_version'"),
                        "check for schema_version table");
  TRY_WRAP(count.Step(), "check for schema_version table");
  if (count.Int(0) == 0) return 0;
  auto row = TRY_WRAP(conn.Query("SELECT version FROM schema_version WHERE id = 1"),
                      "read schema_version");
  if (!TRY_WRAP(row.Step(), "read schema_version")) return 0;
  return static_cast<int>(row.Int(0));
}

Status applyMigration(Db& db, int version, const std::string& /*name*/, const std::string& body) {
  auto tx = TRY_WRAP(db.Begin(), "begin tx");
  // Another process starting on the same folder may have applied it while
  // this one waited for the write lock.
  if (TRY(currentVersion(tx.conn())) >= version) return Ok();
  TRY_WRAP(tx->ExecScript(body), "exec migration body");
  TRY_WRAP(tx->Exec("INSERT INTO schema_version (id, version, applied_at) VALUES (1, ?, ?) "
                    "ON CONFLICT(id) DO UPDATE SET version = excluded.version, "
                    "applied_at = excluded.applied_at",
                    version, dates::NowTimestamp()),
           "update schema_version");
  TRY_WRAP(tx.Commit(), "commit");
  return Ok();
}

std::span<const EmbeddedFile> embeddedMigrations() {
  return embeddedMigrationFiles();
}

Status runMigrations(Db& db) {
  return runMigrations(db, embeddedMigrations());
}

Status runMigrations(Db& db, std::span<const EmbeddedFile> files) {
  auto migrations = TRY(loadMigrationFiles(files));
  int current = TRY(db.Read([](Conn& conn) { return currentVersion(conn); }));
  for (const auto& m : migrations) {
    if (m.version <= current) continue;
    if (auto applied = applyMigration(db, m.version, m.name, m.body); !applied) {
      return tl::unexpected(
          Wrap(fmt::format("apply migration {:03d}", m.version), applied.error()));
    }
  }
  return Ok();
}

}  // namespace ledgora::db
