// Which data folder wrote an archive. The identity lives beside the books,
// not in them: a restore of another folder's backup brings its database but
// leaves this folder's identity, and the folder's inode, kept with it, tells
// a copy of the whole folder from the folder itself.
#include <fstream>
#include <random>

#include <fmt/format.h>

#include "backup/backup.h"
#include "files/files.h"
#include "logging/logging.h"

namespace ledgora::backup {
namespace {

namespace fs = std::filesystem;

constexpr const char* kIdentityName = ".backup-identity.json";

struct Identity {
  std::string id;
  uint64_t folderInode = 0;
};

std::optional<Identity> readIdentity(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  auto j = json::Json::parse(in, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  auto id = j.find("id");
  auto inode = j.find("folderInode");
  if (id == j.end() || !id->is_string() || id->get_ref<const std::string&>().empty() ||
      inode == j.end() || !inode->is_number_unsigned()) {
    return std::nullopt;
  }
  return Identity{id->get<std::string>(), inode->get<uint64_t>()};
}

std::string randomId() {
  std::random_device random;
  std::string id;
  for (int i = 0; i < 4; ++i) id += fmt::format("{:08x}", random());
  return id;
}

}  // namespace

Result<std::string> DataFolderIdentity(const fs::path& dataDir) {
  auto path = dataDir / kIdentityName;
  auto inode = TRY(files::FileId(dataDir));
  std::error_code ec;
  bool stored = fs::exists(path, ec);
  if (ec) return Fail(ec.message());
  if (stored) {
    auto identity = readIdentity(path);
    if (identity && identity->folderInode == inode) return identity->id;
    // Archives under the old identity are then never pruned here: left for
    // the user rather than taken from a copy that may still use them.
    logging::Info("backup: data folder copied or its identity unreadable — a new identity is made",
                  {{"folder", dataDir}});
  }
  Identity fresh{randomId(), inode};
  json::Json j{{"id", fresh.id}, {"folderInode", fresh.folderInode}};
  TRY(files::ReplaceAtomically(path, j.dump(2), 0600));
  return fresh.id;
}

}  // namespace ledgora::backup
