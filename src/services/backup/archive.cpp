// One backup run's files: the database snapshot, the archive written under
// a temporary name, its verification and its final name.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>

#include <fmt/format.h>

#include "backup/backup.h"
#include "db/check.h"
#include "files/files.h"
#include "logging/logging.h"
#include "ziparchive/ziparchive.h"

namespace ledgora::backup {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSnapshotPrefix = ".backup-snapshot-";

fs::path withSuffix(const fs::path& p, std::string_view suffix) {
  return p.string() + std::string(suffix);
}

// Removes the file when the scope ends, whatever happened in it.
struct RemoveOnExit {
  fs::path path;
  ~RemoveOnExit() {
    std::error_code ec;
    if (!path.empty()) fs::remove(path, ec);
  }
};

std::string sqlLiteral(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

Status addDirToZip(ziparchive::Writer& zip, const fs::path& dir, const std::string& prefix) {
  std::error_code ec;
  if (!fs::exists(dir, ec)) {
    if (ec) return Fail(ec.message());
    return Ok();
  }
  std::vector<fs::path> files;
  fs::directory_iterator it(dir, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    if (!it->is_directory(ec)) files.push_back(it->path());
  }
  if (ec) return Fail(ec.message());
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    auto name = file.filename().string();
    if (auto added = zip.AddFile(prefix + "/" + name, file, kCompressionLevel); !added) {
      return tl::unexpected(Wrap(name, added.error()));
    }
  }
  return Ok();
}

}  // namespace

void Service::sweepStaleSnapshots(const std::string& stamp) const {
  auto own = std::string(kSnapshotPrefix) + stamp + ".db";
  std::error_code ec;
  fs::directory_iterator it(dataDir, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    auto name = it->path().filename().string();
    std::error_code typeEc;
    // A run killed inside VACUUM INTO also leaves the snapshot's journal.
    bool leftover = name.ends_with(".db") || name.ends_with(".db-journal");
    if (it->is_directory(typeEc) || !name.starts_with(kSnapshotPrefix) || !leftover ||
        name == own) {
      continue;
    }
    std::error_code removeEc;
    fs::remove(it->path(), removeEc);
    if (removeEc) {
      logging::Warn("backup: could not remove stale snapshot",
                    {{"file", it->path()}, {"err", removeEc.message()}});
    } else {
      logging::Info("backup: removed stale snapshot from an interrupted run",
                    {{"file", it->path()}});
    }
  }
}

Result<fs::path> Service::snapshotDB(const std::string& stamp) const {
  if (!db) return Fail("backup service has no database handle");
  sweepStaleSnapshots(stamp);
  auto path = dataDir / (std::string(kSnapshotPrefix) + stamp + ".db");
  std::error_code ec;
  fs::remove(path, ec);
  fs::remove(withSuffix(path, "-journal"), ec);
  auto taken = step("snapshot");
  if (taken) {
    taken = db->Read([&](db::Conn& conn) {
      return conn.ExecScript("VACUUM INTO " + sqlLiteral(path.string()));
    });
  }
  if (!taken) {
    fs::remove(path, ec);
    return tl::unexpected(Wrap("snapshot database (VACUUM INTO)", taken.error()));
  }
  return path;
}

Status Service::writeArchive(const fs::path& path, const std::string& stamp,
                             const std::string& mark) const {
  auto began = std::chrono::steady_clock::now();
  RemoveOnExit snapshot{TRY(snapshotDB(stamp))};
  auto writing = withSuffix(path, ".writing");
  TRY_WRAP(step("create"), "create archive");
  // The books are private: readable by their owner alone.
  auto file = TRY_WRAP(files::File::Create(writing, 0600), "create archive");
  RemoveOnExit removeWriting{writing};

  // The snapshot's own check runs on a second core while the archive is
  // compressed; verification later proves the archived copy is this very
  // file, byte for byte. (The future joins on every way out.)
  auto snapshotChecked = std::async(std::launch::async, [p = snapshot.path] {
    return db::CheckRestorable(p, db::Reading::Mapped);
  });

  auto zip =
      TRY_WRAP(ziparchive::Writer::Open(file, [this] { return step("write"); }), "create archive");
  TRY_WRAP(zip.AddFile("ledgora.db", snapshot.path, kCompressionLevel), "add db");
  TRY_WRAP(addDirToZip(zip, dataDir / "pdfs", "pdfs"), "add pdfs");
  TRY_WRAP(zip.SetComment(mark), "mark archive");
  TRY_WRAP(step("finalize"), "finalize zip");
  TRY_WRAP(zip.Finish(), "finalize zip");
  TRY_WRAP(step("sync"), "sync archive");
  TRY_WRAP(file.Sync(), "sync archive");
  TRY_WRAP(step("close"), "close archive");
  TRY_WRAP(file.Close(), "close archive");
  auto written = std::chrono::steady_clock::now();

  // Checked before it gets its final name, so a name ending in ".zip" is
  // only ever given to an archive that restores. The read-back goes first:
  // the snapshot's check may still be running on the other core.
  auto readBack = verifyArchive(writing, snapshot.path, mark);
  if (auto sound = snapshotChecked.get(); !sound) {
    return tl::unexpected(Wrap("verify archive", Wrap("ledgora.db", sound.error())));
  }
  TRY_WRAP(std::move(readBack), "verify archive");
  auto verified = std::chrono::steady_clock::now();

  TRY_WRAP(step("rename"), "finalise archive");
  TRY_WRAP(files::Rename(writing, path), "finalise archive");
  removeWriting.path.clear();
  files::SyncDir(path.parent_path());
  auto seconds = [](auto d) {
    return fmt::format("{:.3f}", std::chrono::duration<double>(d).count());
  };
  std::error_code ec;
  logging::Info("backup verified",
                {{"archive", path},
                 {"bytes", static_cast<unsigned long long>(fs::file_size(path, ec))},
                 {"writeSeconds", seconds(written - began)},
                 {"verifySeconds", seconds(verified - written)}});
  return Ok();
}

Status Service::verifyArchive(const fs::path& path, const fs::path& checkedSnapshot,
                              const std::string& mark) const {
  TRY(step("verify"));
  auto zip = ziparchive::Reader::Open(path);
  if (!zip) return tl::unexpected(zip.error().second);
  TRY(zip->CheckStructure());
  // Without its mark the archive would never be pruned.
  if (zip->Comment() != mark)
    return Fail("the archive's mark of its data folder did not come back as written");
  const auto* dbEntry = zip->Find("ledgora.db");
  if (!dbEntry) return Fail("the archive holds no ledgora.db");
  for (const auto& entry : zip->Entries()) {
    if (&entry == dbEntry) continue;
    TRY_WRAP(zip->Check(entry), entry.name);
  }
  // Reading the entry through checks its checksum; comparing it with the
  // snapshot that passed the integrity check shows it restores the same.
  auto original = TRY_WRAP(files::File::OpenRead(checkedSnapshot), "ledgora.db");
  std::vector<char> expected;
  auto size = TRY_WRAP(
      zip->Stream(*dbEntry, UINT64_MAX,
                  [&](std::string_view bytes) -> Status {
                    expected.resize(bytes.size());
                    size_t got = 0;
                    while (got < bytes.size()) {
                      auto n = TRY(original.Read(expected.data() + got, bytes.size() - got));
                      if (n == 0) break;
                      got += n;
                    }
                    if (got != bytes.size() ||
                        std::memcmp(expected.data(), bytes.data(), got) != 0) {
                      return Fail("differs from the database snapshot it was made from");
                    }
                    return Ok();
                  }),
      "ledgora.db");
  if (size != TRY(original.Size()))
    return Fail("ledgora.db: differs in length from the database snapshot it was made from");
  return Ok();
}

}  // namespace ledgora::backup
