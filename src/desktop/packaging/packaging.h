#pragma once
#include <filesystem>
#include <string_view>

namespace ledgora::packaging {

// True when the program runs as an installed, sandboxed package (Flatpak
// here), where start at login and updates go through the package system.
bool IsPackaged(const std::filesystem::path& marker = "/.flatpak-info");

// The program icon: a .ico holding several sizes.
std::string_view ProgramIcon();

}  // namespace ledgora::packaging
