#pragma once
// The application object bound to the page as "main.App": information
// about the program, the log viewer, files, dialogs and links.
#include <cstdint>
#include <filesystem>
#include <string>

#include "base/json.h"
#include "platform/desktop.h"

namespace ledgora::app {

struct AppInfo {
  std::string version;
  std::string dataDir;
  std::string logFile;
  bool store = false;
};
void to_json(json::Json& j, const AppInfo& v);

struct App {
  std::filesystem::path dataDir;
  std::string version;
  std::filesystem::path logPath;  // empty: no log file configured
  bool packaged = false;
  platform::Desktop* desktop = nullptr;

  AppInfo GetAppInfo() const;
  Result<std::string> ReadLogTail(int64_t count) const;
  Result<std::string> PickBackupFolder() const;
  Result<std::string> PickLogoImage() const;
  Result<std::string> PickRestoreFile() const;
  Result<std::string> SaveCSV(const std::string& defaultName, const std::string& bytes) const;
  void OpenURL(const std::string& text) const;
  void Quit() const;

  // Shows the save dialog and writes the bytes; the empty text when cancelled.
  Result<std::string> saveWithDialog(const std::string& title, const std::string& defaultName,
                                     const platform::FileFilter& filter,
                                     const std::string& bytes) const;
};

// A name part taken from data, made safe for a file name.
std::string SafeFileName(std::string_view name);

// Writes bytes to a path, created or replaced, readable by others (0644).
Status WriteFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace ledgora::app
