/*
 * Runs a child program for a test, either to completion with its output captured or up to a chosen
 * moment at which it is killed. Captured output passes through files in a temporary directory,
 * which are read back once the child has been reaped. Both ways use posix_spawn, which does no
 * PATH search, so argv must not be empty and must start with the program's path.
 */
#include "support/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/temp_dir.h"

extern char** environ;

namespace ledgora::testing {
namespace {

// Keys are compared up to and including the '=', so an extra "HOME=/x" replaces HOME but leaves
// HOMEPAGE alone. An extra entry must therefore contain a '='.
std::vector<std::string> mergedEnv(const std::vector<std::string>& extra) {
  std::vector<std::string> out;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    bool replaced = false;
    for (const auto& x : extra)
      if (entry.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0) replaced = true;
    if (!replaced) out.push_back(entry);
  }
  for (const auto& x : extra)
    if (x.back() != '=') out.push_back(x);
  return out;
}

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::vector<std::string>& env) {
  TempDir io;
  // Files, unlike pipes, do not fill up and block a child that writes a lot while the parent sits
  // in waitpid.
  auto outPath = (io / "out").string(), errPath = (io / "err").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);

  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  auto merged = mergedEnv(env);
  // These pointers reach into merged, which must stay alive and unchanged until the spawn.
  for (auto& e : merged) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) {
    throw std::runtime_error("cannot start " + argv[0]);
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  waitpid(pid, &status, 0);
  // Death by a signal becomes 128 plus the signal number, so SIGKILL (9) gives 137. The files are
  // read here, before io's destructor removes them.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), slurp(outPath),
          slurp(errPath)};
}

std::string ProgramPath() {
  return LEDGORA_BINARY_DIR "/ledgora";
}

}  // namespace ledgora::testing

namespace ledgora::testing {

bool RunKilledAfter(const std::vector<std::string>& argv, std::chrono::microseconds delay) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid;
  int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error(std::string("spawn: ") + std::strerror(spawned));
  auto deadline = std::chrono::steady_clock::now() + delay;
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    if (waitpid(pid, &status, WNOHANG) == pid) return false;
    usleep(200);
  }
  // The child may have ended since the last poll. It is not reaped yet, so its pid cannot have
  // been reused, and the status below tells a normal end from a kill.
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

}  // namespace ledgora::testing
