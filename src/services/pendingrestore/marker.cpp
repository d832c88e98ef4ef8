/*
 * Keeps the one queued restore as a JSON marker in the data directory, and vets a backup before it
 * is queued. CheckAndQueue tests the path first, then the content, and only then lets Queue write
 * the marker through WriteMarker. Read hands the marker back after validating its fields, and
 * Clear removes it. The marker holds the path of the backup, not its content, and a new one
 * replaces the old.
 */
#include <atomic>
#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/limits.h"
#include "base/text.h"
#include "dates/dates.h"
#include "db/check.h"
#include "files/files.h"
#include "pendingrestore/internal.h"
#include "ziparchive/ziparchive.h"

namespace ledgora::pendingrestore {
namespace {

namespace fs = std::filesystem;

// The length is given because the signature ends in a zero byte: 15 characters of text plus that
// byte make 16. Built from the literal alone, the view would stop before it.
constexpr std::string_view kSignature{"SQLite format 3\0", 16};

bool knownFormat(std::string_view format) {
  return format == "zip" || format == "sqlite";
}

// Read refuses a marker whose phase is not listed here, so a new phase has to be added to this
// test as well.
bool knownPhase(std::string_view phase) {
  return phase == kQueued || phase == kSettingAside || phase == kActivating || phase == kActivated;
}

// The text after the last "." of the last path element, in lower case.
std::string extension(const std::string& path) {
  // Folders are cut off first, so that a dot in a folder name does not count: "/a.b/copy" gives an
  // empty result. The dot itself is kept, so "Books.ZIP" gives ".zip".
  auto base =
      path.substr(path.find_last_of("/\\") == std::string::npos ? 0 : path.find_last_of("/\\") + 1);
  auto dot = base.rfind('.');
  return dot == std::string::npos ? "" : text::ToLowerAscii(base.substr(dot));
}

std::string baseName(const std::string& path) {
  auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Goes from cheap checks to costly ones: the entry must exist, the structure and the room must
// pass and the signature must match before the whole database is extracted and checked.
Status checkZip(const fs::path& dataDir, const std::string& path, const Limits& limits) {
  auto opened = ziparchive::Reader::Open(path);
  if (!opened) {
    if (opened.error().first == ziparchive::OpenFailure::NotZip) {
      return Fail("this file is not a zip archive — choose a backup that Ledgora made");
    }
    return Fail(fmt::format("can't open {}: {}", text::Quote(path), opened.error().second.message));
  }
  const auto* entry = opened->Find(kDbName);
  if (!entry) return Fail("this zip doesn't look like a Ledgora backup — no ledgora.db inside");
  TRY(opened->CheckStructure());
  TRY(CheckRoom(*opened, dataDir, limits));
  auto head = opened->Head(*entry, kSignature.size());
  if (!head) return tl::unexpected(Wrap("read backup database entry", head.error()));
  if (*head != kSignature) {
    return Fail(
        "the ledgora.db inside this zip is not a SQLite database — the backup looks corrupt");
  }
  // The whole database, checked as a .sqlite copy is, so that a backup
  // accepted now does not fail at the next start.
  static std::atomic<int> checks{0};
  TRY(files::MakeDirs(dataDir, 0700));
  // The counter gives each check in this process its own file, ledgora.db.checking-1 and then -2,
  // so two running at once do not write to the same one. The guard stands before the extraction so
  // that a copy left half written is removed too.
  RemoveOnExit copy{dataDir / fmt::format("{}.checking-{}", kDbName, ++checks)};
  TRY_WRAP(ExtractEntry(*opened, *entry, copy.path, limits.entrySize),
           "read backup database entry");
  TRY_WRAP(CheckDatabase(copy.path, db::Reading::Mapped),
           "the ledgora.db inside this zip can't be restored");
  return Ok();
}

}  // namespace

Status ValidateSQLiteFile(const fs::path& path) {
  auto file = files::File::OpenRead(path);
  if (!file) return tl::unexpected(Wrap("open", file.error()));
  std::string head(kSignature.size(), '\0');
  size_t got = 0;
  // One read may bring fewer bytes than asked for, so it repeats until 16 are there or the file
  // ends. A file of 10 bytes stops with got at 10 and is refused as too small.
  while (got < head.size()) {
    auto n = TRY(file->Read(head.data() + got, head.size() - got));
    if (n == 0) break;
    got += n;
  }
  if (got < head.size()) return Fail("file is too small to be a SQLite database");
  if (head != kSignature) return Fail("file is not a SQLite database");
  return Ok();
}

// Checks only the format and that a path is given; whether the file exists and can be restored is
// for CheckAndQueue. The phase keeps its default, kQueued.
Status Queue(const fs::path& dataDir, const std::string& sourcePath, const std::string& format) {
  if (!knownFormat(format))
    return Fail(fmt::format("unsupported restore format {}", text::Quote(format)));
  if (sourcePath.empty()) return Fail("no file selected to restore from");
  return WriteMarker(
      dataDir, {.sourcePath = sourcePath, .format = format, .queuedAt = dates::NowTimestamp()});
}

Status WriteMarker(const fs::path& dataDir, const Marker& m) {
  nlohmann::ordered_json marker{{"sourcePath", m.sourcePath},
                                {"format", m.format},
                                {"queuedAt", m.queuedAt},
                                {"phase", m.phase}};
  TRY(files::MakeDirs(dataDir, 0700));
  return files::ReplaceAtomically(dataDir / kMarkerName, marker.dump(2), 0600);
}

Result<std::optional<Marker>> Read(const fs::path& dataDir) {
  std::error_code ec;
  auto path = dataDir / kMarkerName;
  // No marker is the normal case and gives an empty result. A lookup that fails is an error
  // instead, so that a marker out of reach is not taken for none.
  if (!fs::exists(path, ec)) {
    if (ec) return Fail(ec.message());
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail(fmt::format("read {}: cannot open the file", path.string()));
  std::stringstream bytes;
  bytes << in.rdbuf();
  Marker m;
  // Besides broken JSON, value() throws when the document is not an object or a field has the
  // wrong type, so both end up as a corrupt marker.
  try {
    auto j = nlohmann::json::parse(bytes.str());
    m.sourcePath = j.value("sourcePath", "");
    m.format = j.value("format", "");
    m.queuedAt = j.value("queuedAt", "");
    // Markers of earlier versions have no phase: nothing was done yet.
    m.phase = j.value("phase", kQueued);
  } catch (const std::exception& e) {
    return Fail(fmt::format("pending restore marker is corrupt: {}", e.what()));
  }
  // Absent fields were read as empty strings and are caught here. An empty queuedAt is let
  // through.
  if (m.sourcePath.empty() || !knownFormat(m.format) || !knownPhase(m.phase)) {
    return Fail("pending restore marker is missing required fields");
  }
  return m;
}

Status Clear(const fs::path& dataDir) {
  std::error_code ec;
  // Removing a file that is not there sets no error, so clearing twice succeeds.
  fs::remove(dataDir / kMarkerName, ec);
  if (ec) return Fail(ec.message());
  // A marker that comes back after a power cut would apply the restore again.
  files::SyncDir(dataDir);
  return Ok();
}

Status CheckAndQueue(const fs::path& dataDir, const std::string& path, const Limits& limits) {
  if (path.empty()) return Fail("no path provided");
  // No file has such a path, and the refusals below quote it back.
  TRY(limits::CheckLength("backup path", path, limits::kDescription));
  auto ext = extension(path);
  if (ext != ".zip" && ext != ".sqlite") {
    return Fail(fmt::format("unrecognised backup format {} — expected .zip or .sqlite",
                            text::Quote(baseName(path))));
  }
  std::error_code ec;
  auto status = fs::status(path, ec);
  if (ec) return Fail(fmt::format("can't access {}: {}", text::Quote(path), ec.message()));
  if (fs::is_directory(status)) return Fail("the chosen path is a folder, not a backup file");
  if (ext == ".zip") {
    TRY(checkZip(dataDir, path, limits));
  } else {
    if (auto valid = CheckDatabase(path, db::Reading::Plain); !valid) {
      return tl::unexpected(
          Wrap("this file doesn't look like a Ledgora database backup", valid.error()));
    }
  }
  // Reached only when the checks have passed, so a refused backup leaves an earlier marker as it
  // was. Dropping the dot turns ".zip" into the "zip" that knownFormat expects.
  TRY_WRAP(Queue(dataDir, path, ext.substr(1)), "queue restore");
  return Ok();
}

}  // namespace ledgora::pendingrestore
