/*
 * Fits the window to the screen when it starts and stores its size when it quits. Start-up opens
 * the window at the size loaded from the data folder, then calls FitWindowToScreen, and
 * SaveWindowState writes the size back before quitting. A failure in either is logged and goes no
 * further.
 */
#include "app/window.h"

#include "logging/logging.h"
#include "windowstate/windowstate.h"

namespace ledgora::app {

void FitWindowToScreen(platform::Window& window) {
  auto screens = window.Screens();
  if (!screens || screens->empty()) {
    logging::Warn("could not read screen size; leaving the window at its opening size",
                  {{"err", screens ? Error{"no screens"} : screens.error()}});
    return;
  }
  // The first screen stands in when none is marked current.
  const platform::Screen* screen = &screens->front();
  for (const auto& s : *screens)
    if (s.current) screen = &s;
  // Logical size counts only when both sides are known: 3840x2160 with a logical 1920x1080 gives
  // 1920x1080, but a logical 1920x0 falls back to 3840x2160.
  bool logical = screen->logicalWidth > 0 && screen->logicalHeight > 0;
  int sw = logical ? screen->logicalWidth : screen->width;
  int sh = logical ? screen->logicalHeight : screen->height;
  auto [w, h] = window.Size();
  auto fitted = windowstate::FitToScreen({w, h}, sw, sh);
  if (fitted == windowstate::Size{w, h}) return;
  logging::Info("window did not fit the screen; shrinking it", {{"fromWidth", w},
                                                                {"fromHeight", h},
                                                                {"toWidth", fitted.width},
                                                                {"toHeight", fitted.height},
                                                                {"screenWidth", sw},
                                                                {"screenHeight", sh}});
  window.SetSize(fitted.width, fitted.height);
  window.Centre();
}

void SaveWindowState(platform::Window& window, const std::filesystem::path& dataDir) {
  // In these states the size is not the one to reopen at, so the stored size is kept.
  if (window.IsMaximised() || window.IsFullScreen() || window.IsMinimised()) return;
  auto [w, h] = window.Size();
  if (auto saved = windowstate::Save(dataDir, {w, h}); !saved) {
    logging::Error("could not save the window size; it will reopen at the previous one",
                   {{"err", saved.error()}});
  }
}

}  // namespace ledgora::app
