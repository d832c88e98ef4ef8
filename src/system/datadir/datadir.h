#pragma once
#include <filesystem>
#include <string>

#include "base/error.h"

namespace ledgora::datadir {

// The data directory: the override (or LEDGORA_DATA_DIR when the override is
// empty) made absolute, else the per-user default; created with mode 0700.
Result<std::filesystem::path> Resolve(const std::string& override);

// $XDG_DATA_HOME, else ~/.local/share, joined with "Ledgora".
Result<std::filesystem::path> defaultDir();

// $XDG_CACHE_HOME, else ~/.cache: the user's own folder for files that may
// be lost.
Result<std::filesystem::path> cacheHome();

}  // namespace ledgora::datadir
