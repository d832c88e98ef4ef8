/*
 * Carries out a queued restore at startup: it fills a staging file beside the live database,
 * validates it, sets the live database aside and renames the staged one into its place.
 * ApplyIfPending first mends an interrupted swap, then reads the marker and takes the zip or the
 * plain SQLite path; both meet in validateStaged and swapInRestoredDB. A swap that cannot activate
 * the new file tries to roll back. PDFs come last and cannot fail the restore. The database must
 * not be open meanwhile, since its files are renamed.
 */
#include <array>

#include <fmt/format.h>

#include "base/text.h"
#include "db/check.h"
#include "logging/logging.h"
#include "pendingrestore/pendingrestore.h"
#include "platform/files.h"
#include "ziparchive/ziparchive.h"

namespace ledgora::pendingrestore {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDbName = "ledgora.db";
constexpr std::array<const char*, 2> kSidecars{"-wal", "-shm"};

fs::path withSuffix(const fs::path& p, std::string_view suffix) { return p.string() + std::string(suffix); }

// symlink_status looks at the link itself, so a link whose target is gone still counts as present
// and gets moved or removed.
bool present(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

// Removes the file; a file already gone is fine.
Status removeFile(const fs::path& p) {
  std::error_code ec;
  fs::remove(p, ec);
  if (ec) return Fail(ec.message());
  return Ok();
}

// Holds the hooks by reference, so they must outlive it; the default Hooks made by the short
// ApplyIfPending last until that call returns.
struct Apply {
  fs::path dataDir;
  const Hooks& hooks;

  fs::path dbPath() const { return dataDir / kDbName; }
  // In the same folder as the live database, so activation is a rename within one file system and
  // not a copy.
  fs::path stagingPath() const { return withSuffix(dbPath(), ".restoring"); }

  void clearMarker() const {
    if (auto cleared = Clear(dataDir); !cleared) {
      logging::Error("clear pending restore marker", {{"err", cleared.error()}});
    }
  }

  Status step(std::string_view name) const { return hooks.before ? hooks.before(name) : Ok(); }

  Status extractEntry(const ziparchive::Reader& zip, const ziparchive::Entry& entry,
                      const fs::path& destination) const {
    if (entry.symlink) {
      return Fail(fmt::format("{} is a symbolic link, not a file", text::Quote(entry.name)));
    }
    auto tooBig = [&] {
      return Fail(fmt::format("{} expands to more than {} GiB — the backup looks corrupt",
                              text::Quote(entry.name), hooks.entryLimit >> 30));
    };
    if (entry.size > hooks.entryLimit) return tooBig();
    auto out = TRY(files::File::Create(destination, 0666));
    // The declared size may be wrong, so the copied count is checked too. Allowing one byte past
    // the limit tells an entry of exactly 8 GiB, which passes, from a longer one.
    auto copied = TRY(zip.Extract(entry, out, hooks.entryLimit + 1));
    if (copied > hooks.entryLimit) return tooBig();
    TRY(step("sync"));
    // A staged database must reach the disk before it is renamed into place; otherwise a power cut
    // could leave the live name on incomplete contents.
    TRY(out.Sync());
    return out.Close();
  }

  Status copyFile(const fs::path& source, const fs::path& destination) const {
    auto in = TRY_WRAP(files::File::OpenRead(source), "open source");
    auto out = TRY_WRAP(files::File::Create(destination, 0666), "create staging");
    std::array<char, 64 * 1024> buffer;
    for (;;) {
      auto n = TRY_WRAP(in.Read(buffer.data(), buffer.size()), "copy");
      if (n == 0) break;
      TRY_WRAP(out.Write({buffer.data(), n}), "copy");
    }
    TRY(step("sync"));
    TRY(out.Sync());
    return out.Close();
  }

  // The staged file must be an intact database this program can open, or
  // the live one stays.
  Status validateStaged(const char* what) const {
    auto valid = ValidateSQLiteFile(stagingPath());
    if (valid) valid = db::CheckRestorable(stagingPath(), db::Reading::Mapped);
    if (!valid) {
      return tl::unexpected(
          Wrap(fmt::format("{} failed validation (current database untouched)", what), valid.error()));
    }
    return Ok();
  }

  // SQLite finds -wal and -shm by the database's name, so old ones left here would be taken for
  // the restored database's. They are moved rather than deleted because the -wal can hold commits
  // not yet in the main file, which a rollback needs. Failures are only logged; cleanupWAL tries
  // again after activation.
  void setAsideSidecars(const fs::path& db, const fs::path& pre) const {
    for (const char* suffix : kSidecars) {
      auto file = withSuffix(db, suffix);
      if (!present(file)) continue;
      auto moved = step("set aside sidecar");
      if (moved) moved = files::Rename(file, withSuffix(pre, suffix));
      if (moved) continue;
      logging::Warn("restore: could not set aside sqlite sidecar — removing it instead",
                    {{"file", file}, {"err", moved.error()}});
      if (auto removed = removeFile(file); !removed) {
        logging::Warn("restore: could not remove sqlite sidecar", {{"file", file}, {"err", removed.error()}});
      }
    }
  }

  void restoreSidecars(const fs::path& db, const fs::path& pre) const {
    for (const char* suffix : kSidecars) {
      auto file = withSuffix(pre, suffix);
      if (!present(file)) continue;
      if (auto moved = files::Rename(file, withSuffix(db, suffix)); !moved) {
        logging::Warn("restore rollback: could not move sidecar back", {{"file", file}, {"err", moved.error()}});
      }
    }
  }

  void cleanupWAL(const fs::path& db) const {
    for (const char* suffix : kSidecars) {
      auto file = withSuffix(db, suffix);
      if (auto removed = removeFile(file); !removed) {
        logging::Warn("could not remove sqlite sidecar", {{"file", file}, {"err", removed.error()}});
      }
    }
  }

  Status swapInRestoredDB(const fs::path& db, const fs::path& staging) const {
    auto pre = withSuffix(db, ".pre-restore");
    // Leftovers of an earlier restore go first: a stale -wal here would be moved back by a
    // rollback next to a database it does not belong to.
    for (const char* suffix : {"", "-wal", "-shm"}) (void)removeFile(withSuffix(pre, suffix));
    bool setAside = false;
    if (present(db)) {
      auto moved = step("set aside");
      if (moved) moved = files::Rename(db, pre);
      if (!moved) {
        return tl::unexpected(Wrap("set aside current database (current database untouched)", moved.error()));
      }
      setAside = true;
      setAsideSidecars(db, pre);
    }
    auto activated = step("activate");
    if (activated) activated = files::Rename(staging, db);
    if (activated) {
      // Catches sidecars that could not be set aside; the folder flush then helps the renames
      // survive a power cut.
      cleanupWAL(db);
      files::SyncDir(db.parent_path());
      return Ok();
    }
    if (setAside) {
      auto rolledBack = step("rollback");
      if (rolledBack) rolledBack = files::Rename(pre, db);
      // The previous database and its sidecars stay together under .pre-restore, where
      // recoverInterruptedSwap can pick them up at the next start.
      if (!rolledBack) {
        return Fail(fmt::format(
            "activate restored database: {} (rollback also failed: {} — your previous database is at {})",
            activated.error().message, rolledBack.error().message, pre.string()));
      }
      restoreSidecars(db, pre);
    }
    return tl::unexpected(Wrap("activate restored database (previous database restored)", activated.error()));
  }

  // A start killed between setting the live database aside and activating
  // the restored one, or a failed rollback, leaves only the set-aside copy:
  // put it back before anything opens the database, so the program never
  // starts on an empty one while the books sit beside it.
  void recoverInterruptedSwap() const {
    auto db = dbPath();
    auto pre = withSuffix(db, ".pre-restore");
    // After a finished restore both files can exist, the set-aside one being the previous books,
    // so only a missing live database with a copy beside it counts as interrupted.
    if (present(db) || !present(pre)) return;
    if (auto moved = files::Rename(pre, db); !moved) {
      logging::Error("restore: could not put back the database set aside by an interrupted restore",
                     {{"file", pre}, {"err", moved.error()}});
      return;
    }
    restoreSidecars(db, pre);
    logging::Warn("restore: put back the database set aside by an interrupted restore", {{"file", pre}});
  }

  void restorePdfs(const ziparchive::Reader& zip, const std::vector<const ziparchive::Entry*>& pdfs) const {
    auto folder = dataDir / "pdfs";
    if (auto made = files::MakeDirs(folder, 0755); !made) {
      logging::Warn("restore: could not create pdfs dir; skipping pdf restore", {{"err", made.error()}});
      return;
    }
    for (const auto* entry : pdfs) {
      // Only the last element of the name counts, so nothing lands outside
      // the folder whatever the archive says.
      auto slash = entry->name.find_last_of("/\\");
      // "pdfs/2024/a.pdf" becomes "a.pdf" directly in the folder; when two entries share a last
      // element, the later one overwrites the earlier.
      auto name = entry->name.substr(slash == std::string::npos ? 0 : slash + 1);
      if (name.empty() || name == "." || name == "..") continue;
      auto extracted = step("pdf");
      if (extracted) extracted = extractEntry(zip, *entry, folder / name);
      if (!extracted) {
        logging::Warn("restore: could not restore pdf", {{"entry", entry->name}, {"err", extracted.error()}});
      }
    }
  }

  Status applyZip(const fs::path& archive) const {
    auto opened = ziparchive::Reader::Open(archive);
    if (!opened) return tl::unexpected(Wrap("open backup zip", opened.error().second));
    const auto& zip = *opened;
    TRY(zip.CheckStructure());
    const ziparchive::Entry* dbEntry = zip.Find(kDbName);
    std::vector<const ziparchive::Entry*> pdfs;
    for (const auto& e : zip.Entries()) {
      if (e.name.starts_with("pdfs/") && !e.name.ends_with("/")) pdfs.push_back(&e);
    }
    if (!dbEntry) return Fail("backup zip contains no ledgora.db");

    auto staging = stagingPath();
    // Deletes the staging file on each return, whether partly written or rejected. After a
    // successful swap it has been renamed away and there is nothing to delete.
    struct RemoveStaging {
      fs::path path;
      ~RemoveStaging() { (void)removeFile(path); }
    } removeStaging{staging};
    auto staged = step("stage");
    if (staged) staged = extractEntry(zip, *dbEntry, staging);
    if (!staged) return tl::unexpected(Wrap("stage restored db (current database untouched)", staged.error()));
    TRY(validateStaged("backup database"));
    TRY(swapInRestoredDB(dbPath(), staging));
    // The books are in place: a start killed while the PDFs come out must
    // not apply the restore again, which would set the restored books aside
    // over the old ones.
    clearMarker();
    if (!pdfs.empty()) restorePdfs(zip, pdfs);
    return Ok();
  }

  // A plain database carries no PDFs, so the pdfs folder stays as it is and clearing the marker is
  // left to the caller's guard.
  Status applySQLite(const fs::path& file) const {
    auto staging = stagingPath();
    struct RemoveStaging {
      fs::path path;
      ~RemoveStaging() { (void)removeFile(path); }
    } removeStaging{staging};
    auto staged = step("stage");
    if (staged) staged = copyFile(file, staging);
    if (!staged) return tl::unexpected(Wrap("stage restored db (current database untouched)", staged.error()));
    TRY(validateStaged("backup file"));
    return swapInRestoredDB(dbPath(), staging);
  }
};

}  // namespace

Status ApplyIfPending(const fs::path& dataDir) { return ApplyIfPending(dataDir, Hooks{}); }

Status ApplyIfPending(const fs::path& dataDir, const Hooks& hooks) {
  Apply apply{dataDir, hooks};
  // Runs before the marker is read, so an interrupted swap is mended even when no restore is
  // queued.
  apply.recoverInterruptedSwap();
  auto marker = Read(dataDir);
  // A marker that cannot be read is removed, so that the error does not come back at every start.
  if (!marker) {
    (void)Clear(dataDir);
    return tl::unexpected(Wrap("read pending restore marker", marker.error()));
  }
  if (!marker->has_value()) return Ok();
  const auto& m = **marker;
  logging::Info("pending restore detected — applying before database open",
                {{"source", m.sourcePath}, {"format", m.format}, {"queuedAt", m.queuedAt}});
  // Clears the marker on each return from here on, so a failing backup is not tried again at the
  // next start. A process killed before that runs no destructor, so the marker stays and the
  // restore is repeated.
  struct ClearMarker {
    const Apply& apply;
    ~ClearMarker() { apply.clearMarker(); }
  } clearMarker{apply};

  // The backup may have been moved or deleted since it was queued; stopping here names the path
  // before anything is staged.
  std::error_code ec;
  (void)fs::status(m.sourcePath, ec);
  if (ec) return Fail(fmt::format("backup file is no longer at {}: {}", text::Quote(m.sourcePath), ec.message()));
  if (m.format == "zip") {
    TRY_WRAP(apply.applyZip(m.sourcePath), "apply zip restore");
  } else if (m.format == "sqlite") {
    TRY_WRAP(apply.applySQLite(m.sourcePath), "apply legacy .sqlite restore");
  } else {
    return Fail(fmt::format("unknown restore format {}", text::Quote(m.format)));
  }
  logging::Info("pending restore applied successfully");
  return Ok();
}

}  // namespace ledgora::pendingrestore
