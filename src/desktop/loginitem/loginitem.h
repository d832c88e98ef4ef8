#pragma once
// Starting Ledgora when the user logs in: an XDG autostart entry for a
// normal installation; inside Flatpak, the desktop's Background portal,
// which the user or the desktop may refuse.
#include <filesystem>
#include <functional>
#include <string>

#include "base/error.h"
#include "base/json.h"

namespace ledgora::loginitem {

struct Status {
  bool enabled = false;
  // "" — the program controls it; "desktopSettings" — switched off in the
  // desktop's settings; "policy" — fixed by the system's policy.
  std::string managedBy;
};
void to_json(json::Json& j, const Status& s);
json::Ordered Describe(json::Schema& schema, const Status*);

inline constexpr const char* kAppId = "com.ledgora.Ledgora";

// $XDG_CONFIG_HOME/autostart (default ~/.config/autostart).
Result<std::filesystem::path> AutostartDir();
std::filesystem::path EntryPath(const std::filesystem::path& autostartDir);

// The entry that starts `executable` at login.
std::string DesktopEntry(const std::filesystem::path& executable);

// Enabled when the entry exists (what it runs is not compared).
Result<bool> IsEnabled(const std::filesystem::path& autostartDir);
// Writes the entry for the running executable, replacing an old one.
::ledgora::Status Enable(const std::filesystem::path& autostartDir,
                         const std::filesystem::path& executable);
// Removes the entry; an absent entry is success.
::ledgora::Status Disable(const std::filesystem::path& autostartDir);

// The running program's absolute path.
Result<std::filesystem::path> Executable();

// Inside Flatpak: asks the desktop to let the program start at login
// (or stop it); answers whether it now will.
using BackgroundRequest = std::function<Result<bool>(bool autostart)>;

struct Service {
  bool inFlatpak = false;
  BackgroundRequest requestBackground;  // used inside Flatpak
  std::filesystem::path autostartDir;   // empty: the user's default

  Result<Status> LoginItemStatus() const;
  ::ledgora::Status SetLoginItem(bool on) const;
};

}  // namespace ledgora::loginitem
