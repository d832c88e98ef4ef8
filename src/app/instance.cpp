/*
 * Turns a data folder into the id that a running instance is known by: the path is reduced to one
 * real spelling, then compared with the default folder or hashed into a suffix.
 */
#include "app/instance.h"

#include <cstdint>

#include <fmt/format.h>

#include "datadir/datadir.h"

namespace ledgora::app {
namespace {

// FNV-1a: fixed by its definition, unlike std::hash.
uint64_t fnv1a(std::string_view text) {
  uint64_t h = 14695981039346656037ull;
  // The bytes are read as unsigned: a signed 0xC3 would widen to 0xFFFFFFFFFFFFFFC3 and give
  // non-ASCII paths another id.
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace

std::string FolderIdentity(const std::filesystem::path& dir) {
  std::error_code ec;
  auto real = std::filesystem::weakly_canonical(dir, ec);
  // weakly_canonical accepts a folder that does not exist yet. If it fails, the path is only
  // tidied as text and symlinks stay unresolved.
  return (ec ? dir.lexically_normal() : real).string();
}

bool SameDataDir(const std::filesystem::path& a, const std::filesystem::path& b) {
  return FolderIdentity(a) == FolderIdentity(b);
}

std::string InstanceId(const std::filesystem::path& dataDir,
                       const std::filesystem::path& defaultDir) {
  if (!defaultDir.empty() && SameDataDir(dataDir, defaultDir)) return kDefaultInstanceId;
  // An element must not start with a digit, hence the letter.
  return fmt::format("{}.d{:016x}", kDefaultInstanceId, fnv1a(FolderIdentity(dataDir)));
}

std::string InstanceId(const std::filesystem::path& dataDir) {
  auto defaultDir = datadir::defaultDir();
  return InstanceId(dataDir, defaultDir ? *defaultDir : std::filesystem::path());
}

}  // namespace ledgora::app
