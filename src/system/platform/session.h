#pragma once
// Desktop-session services outside the window: the Background portal for
// a copy inside Flatpak, and the desktop's own startup-applications settings.
#include <filesystem>
#include <string>
#include <vector>

#include "base/error.h"
#include "platform/desktop.h"

namespace ledgora::platform {

// Asks the desktop (through the Background portal) to start `commandline`
// at login, or to stop doing so; answers whether autostart is now granted.
Result<bool> RequestBackground(bool autostart, const std::vector<std::string>& commandline);

// Opens the desktop's startup-applications settings where one is known,
// else the autostart folder.
Status OpenStartupSettings(const std::filesystem::path& autostartDir, Desktop& desktop);

}  // namespace ledgora::platform
