#pragma once
// One running Ledgora per data folder: a launch on a folder hands over to
// the instance already running on that folder, and only to that one.
#include <filesystem>
#include <string>

namespace ledgora::app {

// The single-instance id of the per-user default folder.
inline constexpr const char* kDefaultInstanceId = "com.ledgora.Ledgora";

// A folder's identity: its real path, so two spellings of one folder meet.
std::string FolderIdentity(const std::filesystem::path& dir);

bool SameDataDir(const std::filesystem::path& a, const std::filesystem::path& b);

// The default folder keeps the plain id; any other folder adds an element
// derived from its identity, stable across runs and a valid D-Bus name.
std::string InstanceId(const std::filesystem::path& dataDir,
                       const std::filesystem::path& defaultDir);

// As above, against the default folder of this user (or none when there is
// no home to find it in).
std::string InstanceId(const std::filesystem::path& dataDir);

}  // namespace ledgora::app
