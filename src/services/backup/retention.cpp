// Which archives a run may delete: only this data folder's own, known by
// their exact name and the mark inside, oldest by the time they record.
#include <algorithm>

#include <fmt/format.h>

#include "backup/backup.h"
#include "dates/dates.h"
#include "ziparchive/ziparchive.h"

namespace ledgora::backup {
namespace {

namespace fs = std::filesystem;

struct Owned {
  fs::path path;
  dates::Instant createdAt;
};

// "ledgora-" + eight digits + "-" + six digits + ".zip", before any file is
// opened: nothing of another shape is even read.
bool archiveShape(std::string_view name) {
  constexpr std::string_view prefix = "ledgora-", suffix = ".zip";
  if (name.size() != prefix.size() + 15 + suffix.size() || !name.starts_with(prefix) ||
      !name.ends_with(suffix)) {
    return false;
  }
  auto stamp = name.substr(prefix.size(), 15);
  for (size_t i = 0; i < stamp.size(); ++i) {
    if (i == 8 ? stamp[i] != '-' : (stamp[i] < '0' || stamp[i] > '9')) return false;
  }
  return true;
}

// The archive's own record of when it was made, when this data folder made
// it under this very name (a copy renamed by hand is the user's).
std::optional<dates::Instant> ownedAt(const fs::path& path, const std::string& dataFolder) {
  auto zip = ziparchive::Reader::Open(path);
  if (!zip) return std::nullopt;
  auto mark = DecodeMark(zip->Comment());
  if (!mark || mark->dataFolder != dataFolder) return std::nullopt;
  auto at = dates::ParseTimestamp(mark->createdAt);
  if (!at || path.filename() != ArchiveName(*at)) return std::nullopt;
  return *at;
}

Result<std::vector<Owned>> ownArchives(const fs::path& folder, const std::string& dataFolder) {
  std::vector<Owned> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code typeEc;
    if (!archiveShape(it->path().filename().string()) || !it->is_regular_file(typeEc) ||
        it->is_symlink(typeEc)) {
      continue;
    }
    if (auto at = ownedAt(it->path(), dataFolder)) out.push_back({it->path(), *at});
  }
  if (ec) return Fail(fmt::format("list backup folder: {}", ec.message()));
  return out;
}

}  // namespace

Status pruneOlder(const fs::path& folder, int64_t keep, const fs::path& written, const Mark& mark) {
  auto writtenAt = TRY(dates::ParseTimestamp(mark.createdAt));
  auto own = TRY(ownArchives(folder, mark.dataFolder));
  // One recorded after the archive just written comes from a clock that was
  // wrong then or is wrong now; it may hold the latest books, so it stays,
  // and it takes no slot until the clock passes it.
  std::erase_if(own, [&](const Owned& a) { return a.createdAt > writtenAt; });
  std::sort(own.begin(), own.end(),
            [](const Owned& a, const Owned& b) { return a.createdAt > b.createdAt; });
  for (size_t i = static_cast<size_t>(std::max<int64_t>(keep, 0)); i < own.size(); ++i) {
    if (own[i].path == written) continue;
    std::error_code ec;
    fs::remove(own[i].path, ec);
  }
  return Ok();
}

}  // namespace ledgora::backup
