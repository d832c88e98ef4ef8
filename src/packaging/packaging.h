#pragma once
#include <filesystem>

namespace ledgora::packaging {

// True when the program runs as an installed, sandboxed package (Flatpak
// here), where start at login and updates go through the package system.
bool IsPackaged(const std::filesystem::path& marker = "/.flatpak-info");

}  // namespace ledgora::packaging
