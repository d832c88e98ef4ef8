#pragma once
// Helpers shared by the logger and the rotating file; not part of the API.
#include <sys/types.h>

#include <filesystem>
#include <string>

#include "base/error.h"

namespace ledgora::logging::internal {

// mkdir -p: creates the directory and any missing parents with mode.
Status makeDirs(const std::filesystem::path& dir, mode_t mode);

std::string errnoText(int err);

}  // namespace ledgora::logging::internal
