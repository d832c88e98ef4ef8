#include <array>
#include <optional>

#include <fmt/format.h>

#include "base/text.h"
#include "logging/logging.h"
#include "pendingrestore/internal.h"

namespace ledgora::pendingrestore {
namespace {

namespace fs = std::filesystem;

constexpr std::array<const char*, 2> kSidecars{"-wal", "-shm"};

fs::path withSuffix(const fs::path& p, std::string_view suffix) {
  return p.string() + std::string(suffix);
}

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

// One apply, from wherever the marker says the last one stopped. Every
// rename and removal is flushed with its folder before the next step, so
// the marker on the disk never runs ahead of the files.
struct Apply {
  fs::path dataDir;
  const Hooks& hooks;
  Marker marker;
  bool booksUnchanged = true;
  std::optional<ziparchive::Reader> zip;

  fs::path db() const { return dataDir / kDbName; }
  fs::path staging() const { return withSuffix(db(), ".restoring"); }
  fs::path pre() const { return withSuffix(db(), ".pre-restore"); }
  bool isZip() const { return marker.format == "zip"; }

  Status step(std::string_view name) const { return hooks.before ? hooks.before(name) : Ok(); }

  Status renameSynced(const fs::path& from, const fs::path& to) const {
    TRY(files::Rename(from, to));
    files::SyncDir(dataDir);
    return Ok();
  }

  // The marker on the disk says how far this apply got before it takes the
  // next step.
  Status record(const char* phase) {
    TRY(step(std::string("record ") + phase));
    Marker next = marker;
    next.phase = phase;
    TRY(WriteMarker(dataDir, next));
    marker = next;
    return Ok();
  }

  void clearMarker() const {
    auto cleared = step("clear");
    if (cleared) cleared = Clear(dataDir);
    if (!cleared) logging::Error("clear pending restore marker", {{"err", cleared.error()}});
  }

  Status openZip() {
    if (zip) return Ok();
    auto opened = ziparchive::Reader::Open(marker.sourcePath);
    if (!opened) return tl::unexpected(Wrap("open backup zip", opened.error().second));
    zip.emplace(std::move(*opened));
    return Ok();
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

  Status stageZip() {
    TRY(openZip());
    TRY(zip->CheckStructure());
    const auto* entry = zip->Find(kDbName);
    if (!entry) return Fail("backup zip contains no ledgora.db");
    auto staged = CheckRoom(*zip, dataDir, hooks.limits);
    if (staged) staged = step("stage");
    if (staged)
      staged = ExtractEntry(*zip, *entry, staging(), hooks.limits.entrySize,
                            [&] { return step("sync"); });
    if (!staged)
      return tl::unexpected(Wrap("stage restored db (current database untouched)", staged.error()));
    return Ok();
  }

  Status stageSQLite() const {
    auto staged = step("stage");
    if (staged) staged = copyFile(marker.sourcePath, staging());
    if (!staged)
      return tl::unexpected(Wrap("stage restored db (current database untouched)", staged.error()));
    return Ok();
  }

  // The staged file must be an intact database this program can open, or
  // the live one stays.
  Status sourceAtHand() const {
    std::error_code ec;
    (void)fs::status(marker.sourcePath, ec);
    if (ec) {
      return Fail(fmt::format("backup file is no longer at {}: {}", text::Quote(marker.sourcePath),
                              ec.message()));
    }
    return Ok();
  }

  Status inFormat(Status done) const {
    if (done) return done;
    return tl::unexpected(
        Wrap(isZip() ? "apply zip restore" : "apply legacy .sqlite restore", done.error()));
  }

  Status stage() {
    TRY(isZip() ? stageZip() : stageSQLite());
    if (auto valid = CheckDatabase(staging(), db::Reading::Mapped); !valid) {
      return tl::unexpected(Wrap(fmt::format("{} failed validation (current database untouched)",
                                             isZip() ? "backup database" : "backup file"),
                                 valid.error()));
    }
    return Ok();
  }

  void setAsideSidecars() const {
    for (const char* suffix : kSidecars) {
      auto file = withSuffix(db(), suffix);
      if (!present(file)) continue;
      auto moved = step("set aside sidecar");
      if (moved) moved = files::Rename(file, withSuffix(pre(), suffix));
      if (moved) continue;
      logging::Warn("restore: could not set aside sqlite sidecar — removing it instead",
                    {{"file", file}, {"err", moved.error()}});
      if (auto removed = removeFile(file); !removed) {
        logging::Warn("restore: could not remove sqlite sidecar",
                      {{"file", file}, {"err", removed.error()}});
      }
    }
    files::SyncDir(dataDir);
  }

  void restoreSidecars() const {
    for (const char* suffix : kSidecars) {
      auto file = withSuffix(pre(), suffix);
      if (!present(file)) continue;
      if (auto moved = files::Rename(file, withSuffix(db(), suffix)); !moved) {
        logging::Warn("restore rollback: could not move sidecar back",
                      {{"file", file}, {"err", moved.error()}});
      }
    }
    files::SyncDir(dataDir);
  }

  void cleanupWAL() const {
    for (const char* suffix : kSidecars) {
      auto file = withSuffix(db(), suffix);
      if (auto removed = removeFile(file); !removed) {
        logging::Warn("could not remove sqlite sidecar",
                      {{"file", file}, {"err", removed.error()}});
      }
    }
    files::SyncDir(dataDir);
  }

  // The copy set aside by an earlier restore makes way for this one's.
  Status removeEarlierCopy() const {
    TRY(step("remove earlier copy"));
    for (const char* suffix : {"", "-wal", "-shm"}) TRY(removeFile(withSuffix(pre(), suffix)));
    files::SyncDir(dataDir);
    return Ok();
  }

  // The books this restore set aside go back in place; a failure is put in
  // words that say where they are.
  Status rollback() {
    if (marker.phase == kQueued || present(db()) || !present(pre())) return Ok();
    auto back = step("rollback");
    if (back) back = renameSynced(pre(), db());
    if (!back) {
      booksUnchanged = false;
      return back;
    }
    restoreSidecars();
    return Ok();
  }

  std::string rollbackFailed(const Error& back) const {
    return fmt::format("(rollback also failed: {} — your previous database is at {})", back.message,
                       pre().string());
  }

  Error rolledBack(const char* what, const Error& cause) {
    if (auto back = rollback(); !back) {
      return Error{fmt::format("{}: {} {}", what, cause.message, rollbackFailed(back.error()))};
    }
    return Wrap(fmt::format("{} (previous database restored)", what), cause);
  }

  Status setAside() {
    // Set aside already, by a start that was stopped after the rename.
    if (!present(pre())) {
      auto moved = step("set aside");
      if (moved) moved = renameSynced(db(), pre());
      if (!moved) {
        return tl::unexpected(
            Wrap("set aside current database (current database untouched)", moved.error()));
      }
    }
    setAsideSidecars();
    if (auto recorded = record(kActivating); !recorded) {
      return tl::unexpected(rolledBack("record restore progress", recorded.error()));
    }
    return Ok();
  }

  Status activate() {
    auto activated = step("activate");
    // Whatever stands there was not set aside, so it is not replaced.
    if (activated && present(db()))
      activated = Fail(fmt::format("{} is in the way", db().string()));
    if (activated) activated = renameSynced(staging(), db());
    if (!activated)
      return tl::unexpected(rolledBack("activate restored database", activated.error()));
    cleanupWAL();
    return Ok();
  }

  Status swap() {
    if (marker.phase == kQueued) {
      auto started = removeEarlierCopy();
      if (started) started = record(present(db()) ? kSettingAside : kActivating);
      if (!started) {
        return tl::unexpected(
            Wrap("set aside current database (current database untouched)", started.error()));
      }
    }
    if (marker.phase == kSettingAside) TRY(setAside());
    return activate();
  }

  void restorePdfs() {
    if (auto opened = openZip(); !opened) {
      logging::Warn("restore: could not restore pdfs", {{"err", opened.error()}});
      return;
    }
    auto pdfs = PdfEntries(*zip);
    if (pdfs.empty()) return;
    auto folder = dataDir / "pdfs";
    if (auto made = files::MakeDirs(folder, 0755); !made) {
      logging::Warn("restore: could not create pdfs dir; skipping pdf restore",
                    {{"err", made.error()}});
      return;
    }
    for (const auto* entry : pdfs) {
      // Only the last element of the name counts, so nothing lands outside
      // the folder whatever the archive says.
      auto slash = entry->name.find_last_of("/\\");
      auto name = entry->name.substr(slash == std::string::npos ? 0 : slash + 1);
      if (name.empty() || name == "." || name == "..") continue;
      auto extracted = step("pdf");
      if (extracted) extracted = ExtractEntry(*zip, *entry, folder / name, hooks.limits.entrySize);
      if (!extracted) {
        logging::Warn("restore: could not restore pdf",
                      {{"entry", entry->name}, {"err", extracted.error()}});
      }
    }
    files::SyncDir(folder);
  }

  Status run() {
    bool swapped = marker.phase == kActivated || (marker.phase == kActivating && present(db()));
    if (!swapped) {
      RemoveOnExit removeStaging{staging()};
      auto staged = sourceAtHand();
      if (staged) staged = inFormat(stage());
      if (!staged) {
        // A start stopped after the set-aside, with the backup gone since.
        if (auto back = rollback(); !back) {
          return Fail(fmt::format("{} {}", staged.error().message, rollbackFailed(back.error())));
        }
        return staged;
      }
      TRY(inFormat(swap()));
    }
    if (marker.phase != kActivated) {
      // Left by a start stopped just after the swap: nothing has opened the
      // restored database since.
      if (swapped) cleanupWAL();
      if (auto recorded = record(kActivated); !recorded) {
        logging::Warn("restore: could not record the swap", {{"err", recorded.error()}});
      }
    }
    if (isZip()) restorePdfs();
    return Ok();
  }

  // A start killed between setting the live database aside and activating
  // the restored one, or a failed rollback, leaves only the set-aside copy:
  // put it back before anything opens the database, so the program never
  // starts on an empty one while the books sit beside it.
  void recoverInterruptedSwap() const {
    if (present(db()) || !present(pre())) return;
    if (auto moved = renameSynced(pre(), db()); !moved) {
      logging::Error("restore: could not put back the database set aside by an interrupted restore",
                     {{"file", pre()}, {"err", moved.error()}});
      return;
    }
    restoreSidecars();
    logging::Warn("restore: put back the database set aside by an interrupted restore",
                  {{"file", pre()}});
  }
};

}  // namespace

Status ApplyIfPending(const fs::path& dataDir) {
  return ApplyIfPending(dataDir, Hooks{});
}

Status ApplyIfPending(const fs::path& dataDir, const Hooks& hooks) {
  Apply apply{dataDir, hooks};
  auto marker = Read(dataDir);
  // A restore under way knows where its set-aside copy stands; only
  // without one is a lone copy a database to put back.
  if (!marker || !marker->has_value() || (**marker).phase == kQueued)
    apply.recoverInterruptedSwap();
  if (!marker) {
    (void)Clear(dataDir);
    auto failed = Wrap("read pending restore marker", marker.error());
    RecordFailure(dataDir, {.reason = failed.message});
    return tl::unexpected(failed);
  }
  if (!marker->has_value()) return Ok();
  apply.marker = **marker;
  const auto& m = apply.marker;
  logging::Info("pending restore detected — applying before database open",
                {{"source", m.sourcePath}, {"format", m.format}, {"queuedAt", m.queuedAt}});
  if (m.phase != kQueued) {
    logging::Warn("restore: carrying on where the last start stopped", {{"phase", m.phase}});
  }
  struct ClearMarker {
    const Apply& apply;
    ~ClearMarker() { apply.clearMarker(); }
  } clearMarker{apply};

  if (auto applied = apply.run(); !applied) {
    RecordFailure(dataDir, {.source = m.sourcePath,
                            .reason = applied.error().message,
                            .booksUnchanged = apply.booksUnchanged});
    return applied;
  }
  logging::Info("pending restore applied successfully");
  return Ok();
}

}  // namespace ledgora::pendingrestore
