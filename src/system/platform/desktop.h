#pragma once
// What the program needs from the desktop around it: native dialogs,
// default handlers and quitting. The window build provides the real one;
// the command line has one that refuses dialogs.
#include <string>
#include <vector>

#include "base/error.h"

namespace ledgora::platform {

struct FileFilter {
  std::string name;     // "PDF Document (*.pdf)"
  std::string pattern;  // "*.pdf" or "*.png;*.jpg"
};

class Desktop {
 public:
  virtual ~Desktop() = default;
  // Each answers the chosen path, or the empty text when the user cancels.
  virtual Result<std::string> SaveFileDialog(const std::string& title,
                                             const std::string& defaultName,
                                             const std::vector<FileFilter>& filters) = 0;
  virtual Result<std::string> OpenFileDialog(const std::string& title,
                                             const std::vector<FileFilter>& filters) = 0;
  virtual Result<std::string> ChooseFolderDialog(const std::string& title) = 0;
  // Opens a file path or a web address with the desktop's default handler.
  virtual Status OpenDefault(const std::string& pathOrUri) = 0;
  virtual void Quit() = 0;
};

}  // namespace ledgora::platform
