#pragma once
#include <filesystem>
#include <string_view>

namespace ledgora::packaging {

// True when the program runs inside the Flatpak sandbox, which every
// Flatpak marks with this file.
bool InFlatpak(const std::filesystem::path& marker = "/.flatpak-info");

// The program icon: a .ico holding several sizes.
std::string_view ProgramIcon();

}  // namespace ledgora::packaging
