/*
 * Starts a Python script as a child process and holds the constructor until the script has written
 * its ready file, whose text is then kept for callers. The destructor asks the child to end and
 * reaps it. The child's output goes to a log in the server's own folder, and that log becomes part
 * of the error when the start fails.
 */
#include "support/script_server.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace ledgora::testing {
namespace {

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

ScriptServer::ScriptServer(std::string what, const std::string& script,
                           const std::vector<std::string>& args, const std::string& readyFile) {
  auto log = (dir_ / "server.log").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // File actions run in the order they were added, so descriptor 1 is already the log here.
  // Sharing it gives both streams one file offset, and neither overwrites the other.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<std::string> argv = {"/usr/bin/python3", script, Dir().string()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> raw;
  for (auto& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  int rc = posix_spawn(&pid_, raw[0], &actions, nullptr, raw.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + what);

  auto ready = dir_ / readyFile;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!std::filesystem::exists(ready)) {
    // A script that dies early is noticed at the next poll, about 20 ms later, instead of after
    // the 30-second limit.
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error(what + " stopped: " + slurp(log));
    }
    if (std::chrono::steady_clock::now() > until) {
      throw std::runtime_error(what + " did not start: " + slurp(log));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ready_ = slurp(ready);
}

ScriptServer::~ScriptServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

std::string ScriptServer::Ready() const {
  return ready_;
}

}  // namespace ledgora::testing
