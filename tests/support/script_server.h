#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include <sys/types.h>

#include "support/temp_dir.h"

namespace ledgora::testing {

// A test server written in Python, run with Debian's interpreter from a
// folder of its own until destroyed. The server is handed that folder as
// its first argument and says it is listening by writing `readyFile` there.
class ScriptServer {
 public:
  // `what` names the server in errors ("the SMTP server did not start: …").
  ScriptServer(std::string what, const std::string& script, const std::vector<std::string>& args,
               const std::string& readyFile);
  ~ScriptServer();  // stops the server and waits for it
  ScriptServer(const ScriptServer&) = delete;
  ScriptServer& operator=(const ScriptServer&) = delete;

  const std::filesystem::path& Dir() const { return dir_.path(); }
  // The ready file's text.
  std::string Ready() const;

 private:
  TempDir dir_;
  pid_t pid_ = -1;
  std::string ready_;
};

}  // namespace ledgora::testing
