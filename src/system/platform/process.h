#pragma once
// Starting another program: never through a shell, so no argument is ever
// read as a command.
#include <filesystem>
#include <string>
#include <vector>

#include "base/error.h"

namespace ledgora::platform {

// Starts argv[0] with these arguments in `workingDir`, in a session of its
// own with no inherited files but standard input and output on the null
// device, and does not wait for it: it outlives this process.
Status StartDetached(const std::vector<std::string>& argv, const std::filesystem::path& workingDir);

}  // namespace ledgora::platform
