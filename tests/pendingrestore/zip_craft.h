#pragma once
// Writes zip files byte by byte, so tests can build archives no honest
// writer produces: lying sizes, entries sharing data, symbolic links.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ledgora::testing {

struct CraftedEntry {
  std::string name;
  std::string content;
  bool deflate = true;
  std::optional<uint32_t> declaredSize;  // the size the headers claim
  bool symlink = false;
  // Points the central record at an earlier entry's local header (and data),
  // as overlapping-entry bombs do.
  std::optional<size_t> sharesDataOf;
  // Stored, with the next entry's whole local record as its content, so the
  // two entries overlap while each header agrees with its central record.
  bool containsNext = false;
};

void WriteCraftedZip(const std::filesystem::path& path, const std::vector<CraftedEntry>& entries);

}  // namespace ledgora::testing
