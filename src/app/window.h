#pragma once
#include <filesystem>

#include "window/shell.h"

namespace ledgora::app {

// Shrinks the window to the current screen when it does not fit.
void FitWindowToScreen(platform::Window& window);

// Remembers the window size unless it is maximised, full-screen or minimised.
void SaveWindowState(platform::Window& window, const std::filesystem::path& dataDir);

}  // namespace ledgora::app
