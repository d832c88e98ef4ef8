/*
 * Measures a backup archive against the limits and the free disk space, and streams single entries
 * out of it under a cap. CheckRoom works from the sizes the archive declares, before anything is
 * written, while ExtractEntry also counts what the extraction yields.
 */
#include <limits>

#include <fmt/format.h>

#include "base/text.h"
#include "pendingrestore/internal.h"

namespace ledgora::pendingrestore {
namespace {

namespace fs = std::filesystem;

// "1.2 GB", "340 MB": sizes as a person reads them.
std::string readableSize(uint64_t bytes) {
  constexpr const char* units[] = {"bytes", "KB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes);
  size_t unit = 0;
  // The bound on unit keeps the index inside the table, so sizes past TB stay in TB. For
  // 1,234,000,000 three divisions by 1000 leave 1.234, shown as "1.2 GB".
  while (value >= 1000 && unit + 1 < std::size(units)) {
    value /= 1000;
    ++unit;
  }
  if (unit == 0) return fmt::format("{} bytes", bytes);
  return value < 10 ? fmt::format("{:.1f} {}", value, units[unit])
                    : fmt::format("{:.0f} {}", value, units[unit]);
}

// Declared sizes come from the archive, and a sum that wrapped round to a small number would pass
// the room check. Stopping at the maximum keeps it too big.
uint64_t addCapped(uint64_t a, uint64_t b) {
  return b > std::numeric_limits<uint64_t>::max() - a ? std::numeric_limits<uint64_t>::max()
                                                      : a + b;
}

}  // namespace

Status CheckDatabase(const fs::path& path, db::Reading reading) {
  TRY(ValidateSQLiteFile(path));
  return db::CheckRestorable(path, reading);
}

std::vector<const ziparchive::Entry*> PdfEntries(const ziparchive::Reader& zip) {
  std::vector<const ziparchive::Entry*> pdfs;
  for (const auto& e : zip.Entries()) {
    // A name that ends in "/" is a folder entry, with nothing to write.
    if (e.name.starts_with("pdfs/") && !e.name.ends_with("/")) pdfs.push_back(&e);
  }
  return pdfs;
}

Status CheckRoom(const ziparchive::Reader& zip, const fs::path& dataDir, const Limits& limits) {
  auto count = zip.Entries().size();
  if (count > limits.entryCount) {
    return Fail(fmt::format(
        "this zip holds {} entries, more than any Ledgora backup ({} at most) — the backup "
        "looks tampered with",
        count, limits.entryCount));
  }
  // The sizes the archive declares bound what extraction lets through.
  auto written = PdfEntries(zip);
  if (const auto* db = zip.Find(kDbName)) written.push_back(db);
  uint64_t bytes = kSpareBytes;
  for (const auto* e : written) bytes = addCapped(bytes, e->size);
  auto free = TRY_WRAP(limits.freeSpace(dataDir), "check free space");
  // The file count is compared only where free.files has a value.
  if (free.files && written.size() > *free.files) {
    return Fail(fmt::format(
        "restoring this backup writes {} files but the disk holding your books has room for "
        "only {} more — free some space and try again",
        written.size(), *free.files));
  }
  if (bytes > free.bytes) {
    return Fail(fmt::format(
        "restoring this backup needs {} of free space but the disk holding your books has "
        "only {} — free some space and try again",
        readableSize(bytes), readableSize(free.bytes)));
  }
  return Ok();
}

Status ExtractEntry(const ziparchive::Reader& zip, const ziparchive::Entry& entry,
                    const fs::path& destination, uint64_t limit,
                    const std::function<Status()>& beforeSync) {
  if (entry.symlink)
    return Fail(fmt::format("{} is a symbolic link, not a file", text::Quote(entry.name)));
  auto tooBig = [&] {
    return Fail(fmt::format("{} expands to more than {} GiB — the backup looks corrupt",
                            text::Quote(entry.name), limit >> 30));
  };
  if (entry.size > limit) return tooBig();
  auto out = TRY(files::File::Create(destination, 0666));
  // The extra byte tells a full entry from an oversized one: with a limit of 100, an entry of 100
  // bytes passes and a longer one gives 101 and is refused. A refusal here does not remove the
  // destination, so the caller has to, as checkZip does with RemoveOnExit.
  auto copied = TRY(zip.Extract(entry, out, limit + 1));
  if (copied > limit) return tooBig();
  if (beforeSync) TRY(beforeSync());
  TRY(out.Sync());
  return out.Close();
}

}  // namespace ledgora::pendingrestore
