/*
 * Turns start-at-login on or off by writing or removing one desktop entry, and reports the state
 * by checking that this file exists. Service picks the folder, its own autostartDir or else the
 * default, and passes it to the free functions, which keep no state. Outside Flatpak the entry
 * itself is the switch; inside, the desktop is asked first and the entry records the answer.
 */
#include "loginitem/loginitem.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "files/files.h"

namespace ledgora::loginitem {
namespace {

// Desktop-entry quoting: the path in double quotes with " ` $ \ escaped,
// "%" doubled so it is not read as a field code, and every backslash then
// escaped once more for the string-value rules read before the quoting.
std::string quoteExec(const std::string& path) {
  // With these rules /opt/a$b becomes "/opt/a\\$b", and 50% becomes "50%%".
  std::string out = "\"";
  for (char c : path) {
    if (c == '\\') {
      // Four backslashes for one: the string rules halve them to two, and the quoting rules halve
      // those to the original.
      out += "\\\\\\\\";
      continue;
    }
    if (c == '"' || c == '`' || c == '$') out += "\\\\";
    if (c == '%') out += '%';
    out += c;
  }
  return out + "\"";
}

}  // namespace

// Both the JSON writer and the schema are built from this table, so a field added here appears in
// both.
constexpr json::Fields kStatus{
    json::Key("enabled", &Status::enabled),
    json::Key("managedBy", &Status::managedBy)
        .Note("\"\" (the program controls it), \"desktopSettings\" (switched off in the desktop's "
              "settings) or \"policy\"."),
};

void to_json(json::Json& j, const Status& s) {
  j = kStatus.Write(s);
}
json::Ordered Describe(json::Schema& schema, const Status*) {
  return schema.Record("LoginItemStatus", kStatus);
}

Result<std::filesystem::path> AutostartDir() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // A relative value is ignored, not resolved: with XDG_CONFIG_HOME=conf and HOME=/home/u the
  // result is /home/u/.config/autostart.
  if (config && config[0] == '/') return std::filesystem::path(config) / "autostart";
  const char* home = std::getenv("HOME");
  std::string homeDir = home && home[0] == '/' ? home : "";
  if (homeDir.empty()) {
    // The user database is asked only when HOME is unset or not absolute.
    if (passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) homeDir = pw->pw_dir;
  }
  if (homeDir.empty()) return Fail("resolve home dir: no home directory for this user");
  return std::filesystem::path(homeDir) / ".config" / "autostart";
}

std::filesystem::path EntryPath(const std::filesystem::path& dir) {
  return dir / (std::string(kAppId) + ".desktop");
}

std::string DesktopEntry(const std::filesystem::path& executable) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Ledgora\n"
         "Comment=Invoicing for freelancers and small businesses\n"
         "Exec=" +
         quoteExec(executable.string()) +
         "\n"
         "Icon=" +
         std::string(kAppId) +
         "\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

Result<bool> IsEnabled(const std::filesystem::path& dir) {
  std::error_code ec;
  // A lookup error is dropped and reads as not enabled, the same as a missing entry.
  return std::filesystem::is_regular_file(EntryPath(dir), ec);
}

::ledgora::Status Enable(const std::filesystem::path& dir,
                         const std::filesystem::path& executable) {
  TRY_WRAP(files::MakeDirs(dir, 0777), "create autostart folder");
  if (auto written = files::ReplaceAtomically(EntryPath(dir), DesktopEntry(executable), 0644);
      !written) {
    return tl::unexpected(Wrap("write autostart entry", written.error()));
  }
  return Ok();
}

::ledgora::Status Disable(const std::filesystem::path& dir) {
  // ENOENT counts as done, so switching off twice succeeds.
  if (std::remove(EntryPath(dir).c_str()) != 0 && errno != ENOENT) {
    return Fail(fmt::format("remove autostart entry: {}", std::strerror(errno)));
  }
  return Ok();
}

Result<std::filesystem::path> Executable() {
  std::error_code ec;
  // On Linux this link names the binary that is running, however it was started.
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return Fail(fmt::format("locate executable: {}", ec.message()));
  auto absolute = std::filesystem::absolute(path, ec);
  if (ec) return Fail(fmt::format("absolute path: {}", ec.message()));
  return absolute;
}

Result<Status> Service::LoginItemStatus() const {
  auto dir = autostartDir.empty() ? TRY(AutostartDir()) : autostartDir;
  // Only the entry is looked at, so managedBy stays empty here.
  return Status{TRY(IsEnabled(dir)), ""};
}

::ledgora::Status Service::SetLoginItem(bool on) const {
  auto dir = autostartDir.empty() ? TRY(AutostartDir()) : autostartDir;
  if (inFlatpak) {
    // The portal keeps the real entry outside the sandbox and cannot be
    // asked about it later; the entry in `dir` records what it granted.
    if (!requestBackground) return Fail("start at login is not available in this package");
    // Switching off is asked for as well, and a failed request returns before the entry is
    // touched.
    bool allowed = TRY(requestBackground(on));
    if (on && !allowed) {
      return Fail(
          "Ledgora is not allowed to start at login — allow it in your desktop's settings for "
          "background apps");
    }
    if (!on || !allowed) return Disable(dir);
  } else if (!on) {
    return Disable(dir);
  }
  auto exe = TRY(Executable());
  return Enable(dir, exe);
}

}  // namespace ledgora::loginitem
