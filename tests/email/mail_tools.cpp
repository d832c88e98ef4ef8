#include "mail_tools.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/process.h"

extern char** environ;

namespace ledgora::testing {
namespace fs = std::filesystem;
namespace {

const std::string kScripts = LEDGORA_SOURCE_DIR "/tests/email";

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

std::string Base64Decode(const std::string& text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::string out;
  int bits = 0, acc = 0;
  for (char c : text) {
    int v = value(c);
    if (v < 0) continue;
    acc = (acc << 6) | v;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xff);
    }
  }
  return out;
}

json ParseMessage(const std::string& raw) {
  TempDir dir;
  auto file = dir / "message.eml";
  std::ofstream(file, std::ios::binary) << raw;
  auto r = RunProcess({"/usr/bin/python3", kScripts + "/mail_parse.py", file.string()});
  if (r.exitStatus != 0) throw std::runtime_error("mail_parse.py failed: " + r.err);
  return json::parse(r.out);
}

SmtpServer::SmtpServer(const std::string& user, const std::string& password) {
  auto log = (dir_ / "server.log").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<std::string> argv = {"/usr/bin/python3", kScripts + "/smtp_server.py",
                                   dir_.path().string(), user, password};
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start the SMTP server");

  auto portsFile = dir_ / "ports.json";
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!fs::exists(portsFile)) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error("the SMTP server stopped: " + slurp(log));
    }
    if (std::chrono::steady_clock::now() > until)
      throw std::runtime_error("the SMTP server did not start: " + slurp(log));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ports_ = json::parse(slurp(portsFile));
}

SmtpServer::~SmtpServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
}

int SmtpServer::Port(const std::string& flavour) const { return ports_.at(flavour).get<int>(); }

std::string SmtpServer::CaFile() const { return ports_.at("ca").get<std::string>(); }

std::vector<json> SmtpServer::Messages() const {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir_ / "mail"))
    if (e.path().extension() == ".json") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  std::vector<json> out;
  for (const auto& f : files) out.push_back(json::parse(slurp(f)));
  return out;
}

std::vector<json> SmtpServer::Events(const std::string& kind) const {
  std::vector<json> out;
  for (auto& e : Events())
    if (e["kind"] == kind) out.push_back(e);
  return out;
}

std::vector<json> SmtpServer::Events() const {
  std::vector<json> out;
  std::istringstream in(slurp(dir_ / "events.jsonl"));
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(json::parse(line));
  return out;
}

void SmtpServer::Clear() {
  for (const auto& e : fs::directory_iterator(dir_ / "mail")) fs::remove(e.path());
  fs::remove(dir_ / "events.jsonl");
}

}  // namespace ledgora::testing
