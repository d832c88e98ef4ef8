/*
 * Holds the backup settings, decides when a backup is due and drives each run. BackupNow and
 * RunIfDue both load the config and end in runBackup, which sweeps leftovers, has the archive
 * written and verified, prunes old copies and then records the time. That recorded time is what
 * isDue reads on a later call, so the schedule advances only after an archive has succeeded. File
 * names carry the creation time, and the listing relies on that for its order.
 */
#include "backup/backup.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/text.h"
#include "dates/dates.h"
#include "files/files.h"
#include "logging/logging.h"

namespace ledgora::backup {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFolder = "BACKUP_FOLDER";
constexpr const char* kSchedule = "BACKUP_SCHEDULE";
constexpr const char* kRetainCount = "BACKUP_RETAIN_COUNT";
// SaveConfig leaves this key and the next alone, so changing the settings does not disturb the
// schedule's record of the last run.
constexpr const char* kLastRunAt = "BACKUP_LAST_RUN_AT";
constexpr const char* kLastVerifiedAt = "BACKUP_LAST_VERIFIED_AT";
constexpr int64_t kDefaultRetain = 30;

}  // namespace

Service New(std::shared_ptr<db::Db> db, const settings::Service& settings, fs::path dbPath,
            fs::path dataDir) {
  Service svc;
  svc.db = std::move(db);
  // Kept as a plain pointer, so the settings service must outlive the returned one.
  svc.settings = &settings;
  svc.dbPath = std::move(dbPath);
  svc.dataDir = std::move(dataDir);
  return svc;
}

// Accepts digits only once the text is trimmed, so "-5" and "+5" both fail.
Result<int64_t> atoi(std::string_view raw) {
  auto t = text::Trim(raw);
  if (t.empty()) return Fail("empty");
  int64_t n = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return Fail("not a number");
    // Tested before multiplying, so n never overflows. With n at 922337203685477580, a next digit
    // of 7 passes and gives exactly INT64_MAX, while 8 lowers the bound to 922337203685477579 and
    // fails.
    if (n > (INT64_MAX - (c - '0')) / 10) return Fail("not a number");
    n = n * 10 + (c - '0');
  }
  return n;
}

std::string Stamp(std::chrono::system_clock::time_point t) {
  // No time zone is applied, so the stamp is in UTC: 07:08:09 on 5 March 2024 gives
  // "20240305-070809". The zero padding makes name order match time order.
  auto secs = std::chrono::floor<std::chrono::seconds>(t);
  auto day = std::chrono::floor<std::chrono::days>(secs);
  std::chrono::year_month_day ymd{day};
  std::chrono::hh_mm_ss hms{secs - day};
  return fmt::format("{:04d}{:02d}{:02d}-{:02d}{:02d}{:02d}", static_cast<int>(ymd.year()),
                     static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                     hms.hours().count(), hms.minutes().count(), hms.seconds().count());
}

std::string ArchiveName(std::chrono::system_clock::time_point t) {
  // The prefix and extension must stay in step with the filters in backupFiles and
  // sweepAbandonedArchives, or new archives would be neither listed nor swept.
  return "ledgora-" + Stamp(t) + ".zip";
}

Result<Config> Service::GetConfig() const {
  auto values =
      TRY(settings->GetMany({kFolder, kSchedule, kRetainCount, kLastRunAt, kLastVerifiedAt}));
  Config c;
  c.folder = values[kFolder];
  c.schedule = values[kSchedule].empty() ? "off" : values[kSchedule];
  auto retain = atoi(values[kRetainCount]);
  // Missing, unreadable and zero counts all become 30, while "5" stays 5.
  c.retainCount = retain && *retain != 0 ? *retain : kDefaultRetain;
  c.lastRunAt = values[kLastRunAt];
  c.lastVerifiedAt = values[kLastVerifiedAt];
  return c;
}

Status Service::SaveConfig(const Config& config) const {
  // Both checks come before the write, so a rejected config leaves the stored settings as they
  // were.
  if (config.schedule != "off" && config.schedule != "daily" && config.schedule != "weekly") {
    auto err =
        Error{fmt::format("invalid schedule {}", text::Quote(config.schedule)), ErrorKind::Invalid};
    logging::Error("backup save config", {{"err", err}});
    return tl::unexpected(err);
  }
  if (config.retainCount < 1 || config.retainCount > 1000) {
    auto err = Error{"copies to keep must be between 1 and 1000", ErrorKind::Invalid};
    logging::Error("backup save config",
                   {{"err", err}, {"retainCount", static_cast<long long>(config.retainCount)}});
    return tl::unexpected(err);
  }
  // Trimming turns a folder of blanks into an empty one, which the run methods treat as not
  // configured.
  auto saved = settings->SetMany({{kFolder, text::TrimCopy(config.folder)},
                                  {kSchedule, config.schedule},
                                  {kRetainCount, std::to_string(config.retainCount)}});
  if (!saved) logging::Error("backup save config", {{"err", saved.error()}});
  return saved;
}

Result<std::string> Service::BackupNow() const {
  auto config = GetConfig();
  if (!config) {
    logging::Error("backup now: read config", {{"err", config.error()}});
    return tl::unexpected(config.error());
  }
  if (config->folder.empty()) {
    Error err{"backup folder is not configured — open Settings → Backup"};
    logging::Error("backup now", {{"err", err}});
    return tl::unexpected(err);
  }
  auto path = runBackup(*config);
  if (!path) logging::Error("backup now: run", {{"folder", config->folder}, {"err", path.error()}});
  return path;
}

// An empty string is a success that means no backup was needed; otherwise the result is the new
// archive's path. Errors go back to the caller without being logged here, unlike in BackupNow.
Result<std::string> Service::RunIfDue() const {
  auto config = TRY(GetConfig());
  if (config.schedule == "off" || config.folder.empty() ||
      !isDue(config.schedule, config.lastRunAt)) {
    return std::string();
  }
  return runBackup(config);
}

Result<std::vector<std::string>> Service::ListBackups() const {
  auto config = TRY(GetConfig());
  std::vector<std::string> out;
  // Without a configured folder the list is empty rather than an error.
  if (config.folder.empty()) return out;
  for (auto& p : TRY(backupFiles(config.folder))) out.push_back(p.string());
  return out;
}

bool Service::isDue(const std::string& schedule, const std::string& lastRunAt) const {
  if (lastRunAt.empty()) return true;
  auto last = dates::ParseTimestamp(lastRunAt);
  // A last run that cannot be parsed counts as none, so damage to the setting leads to an extra
  // backup, not a missed one.
  if (!last) return true;
  // Local calendar days are compared, not elapsed hours: after a daily run at 23:50, the next is
  // due from midnight, ten minutes later.
  auto lastDay = dates::LocalDay(*last);
  auto today = dates::LocalDay(now());
  if (lastDay > today) {
    // A clock once set ahead must not hold the schedule until that day.
    logging::Warn("backup: last run is recorded after today — backing up now",
                  {{"lastRunAt", lastRunAt}});
    return true;
  }
  if (schedule == "daily") return lastDay < today;
  if (schedule == "weekly") {
    // A weekly run on the 3rd is due again on the 10th, at any hour. If the date cannot be
    // computed, the backup goes ahead.
    auto weekLater = dates::AddDays(lastDay, 7);
    return !weekLater || *weekLater <= today;
  }
  return false;
}

Result<std::string> Service::runBackup(const Config& config) const {
  // Held for the whole run, because taking a snapshot deletes every other run's snapshot in the
  // data directory; an overlapping run could lose the file it is archiving.
  std::lock_guard lock(*running);
  fs::path folder = config.folder;
  // The archives hold the books, so a folder made here is as private as the
  // data folder; one the user already has keeps the permissions they chose.
  TRY_WRAP(files::MakeDirs(folder, 0700), "create backup folder");
  sweepAbandonedArchives(folder);
  // One instant, cut to whole seconds, supplies the archive name, the snapshot name and the mark,
  // so the three agree.
  auto at = std::chrono::floor<std::chrono::seconds>(now());
  Mark mark{TRY_WRAP(DataFolderIdentity(dataDir), "read data folder identity"),
            dates::FormatTimestamp(at)};
  auto path = folder / ArchiveName(at);
  // A failure returns before pruning and recording, so the older copies stay and the schedule
  // still sees the previous run time.
  if (auto written = writeArchive(path, Stamp(at), EncodeMark(mark)); !written) {
    std::error_code ec;
    fs::remove(fs::path(path.string() + ".writing"), ec);
    return tl::unexpected(written.error());
  }
  // The new archive is already verified and under its final name, so a pruning failure is only
  // logged.
  if (auto pruned = pruneOlder(folder, config.retainCount, path, mark); !pruned) {
    logging::Warn("backup: prune old copies", {{"folder", folder}, {"err", pruned.error()}});
  }
  auto finished = dates::FormatTimestamp(now());
  // Both keys take the same time because writeArchive succeeds only after verification. If this
  // write fails the backup still counts, but the schedule may find it due again.
  if (auto recorded = settings->SetMany({{kLastRunAt, finished}, {kLastVerifiedAt, finished}});
      !recorded) {
    logging::Warn("backup: could not record the time of the run",
                  {{"archive", path}, {"err", recorded.error()}});
  }
  return path.string();
}

// A run killed while writing leaves its archive under the work name. Only
// ones a day old go: another data directory may be writing into the same
// folder right now.
void Service::sweepAbandonedArchives(const fs::path& folder) const {
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    auto name = it->path().filename().string();
    std::error_code statEc;
    // The suffix matches the work name writeArchive uses, so finished archives are never
    // candidates here.
    if (!name.starts_with("ledgora-") || !name.ends_with(".zip.writing") ||
        !it->is_regular_file(statEc))
      continue;
    auto modified = fs::last_write_time(it->path(), statEc);
    // A file whose age cannot be read is kept, as is one dated in the future, whose age comes out
    // negative.
    if (statEc || fs::file_time_type::clock::now() - modified < std::chrono::hours(24)) continue;
    std::error_code removeEc;
    fs::remove(it->path(), removeEc);
    if (removeEc) {
      logging::Warn("backup: could not remove an abandoned archive",
                    {{"file", it->path()}, {"err", removeEc.message()}});
    } else {
      logging::Info("backup: removed an archive abandoned by an interrupted run",
                    {{"file", it->path()}});
    }
  }
}

Result<std::vector<fs::path>> backupFiles(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    auto name = it->path().filename().string();
    if (it->is_directory(ec)) continue;
    // An archive still being written ends in ".zip.writing" and so stays out of the list.
    if (name.starts_with("ledgora-") && (name.ends_with(".zip") || name.ends_with(".sqlite"))) {
      out.push_back(it->path());
    }
  }
  // A listing that breaks off, or a folder that does not exist, gives an error rather than a
  // partial list that looks complete.
  if (ec) return Fail(fmt::format("list backup folder: {}", ec.message()));
  // Descending names put the newest first: "ledgora-20240310-…" comes before "ledgora-20240305-…".
  std::sort(out.begin(), out.end(), [](const fs::path& a, const fs::path& b) {
    return a.filename().string() > b.filename().string();
  });
  return out;
}

}  // namespace ledgora::backup
