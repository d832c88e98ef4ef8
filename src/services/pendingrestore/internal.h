#pragma once
// What the queue-time checks and the start-up apply share.
#include <filesystem>
#include <functional>

#include "base/error.h"
#include "db/check.h"
#include "pendingrestore/pendingrestore.h"
#include "ziparchive/ziparchive.h"

namespace ledgora::pendingrestore {

inline constexpr const char* kDbName = "ledgora.db";

// Removes the file when the scope ends, whatever the way out.
struct RemoveOnExit {
  std::filesystem::path path;
  ~RemoveOnExit() {
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
};

// Fails unless the file is a database of this program that it can open.
Status CheckDatabase(const std::filesystem::path& path, db::Reading reading);

// Refuses an archive whose entries would not fit beside the books, before
// anything is written.
Status CheckRoom(const ziparchive::Reader& zip, const std::filesystem::path& dataDir,
                 const Limits& limits);

// The entries a restore writes into the "pdfs" folder, in archive order.
std::vector<const ziparchive::Entry*> PdfEntries(const ziparchive::Reader& zip);

// Streams the entry into a new file and flushes it to the disk; `beforeSync`
// lets tests stop there.
Status ExtractEntry(const ziparchive::Reader& zip, const ziparchive::Entry& entry,
                    const std::filesystem::path& destination, uint64_t limit,
                    const std::function<Status()>& beforeSync = {});

// Writes the marker in place of the one there, flushed to the disk.
Status WriteMarker(const std::filesystem::path& dataDir, const Marker& marker);

// Keeps the reason a queued restore did not apply, for the window to show.
void RecordFailure(const std::filesystem::path& dataDir, const Failure& failure);

}  // namespace ledgora::pendingrestore
