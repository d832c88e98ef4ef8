/*
 * Lets the tests read mail through Python instead of through the code that wrote it. ParseMessage
 * hands one raw message to a script and returns its JSON, while SmtpServer starts a server script
 * and later reads the files that script leaves in its directory. Nothing is cached apart from the
 * ports, so each query sees the state on disk at that moment.
 */
#include "mail_tools.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/process.h"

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
    // Line breaks and the "=" padding have no value and are skipped, so wrapped text can be passed
    // as it is.
    if (v < 0) continue;
    acc = (acc << 6) | v;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      // The mask drops bits already written out. For "SGk=", S and G (18, 6) give 12 bits, of
      // which the top 8 are 72, "H"; k (36) brings the remainder to 10 bits and yields 105, "i".
      // The last 2 bits are discarded.
      out += static_cast<char>((acc >> bits) & 0xff);
    }
  }
  return out;
}

json ParseMessage(const std::string& raw) {
  TempDir dir;
  auto file = dir / "message.eml";
  // The stream is a temporary that closes at the end of this statement, so the file is complete
  // before the script opens it.
  std::ofstream(file, std::ios::binary) << raw;
  auto r = RunProcess({"/usr/bin/python3", kScripts + "/mail_parse.py", file.string()});
  if (r.exitStatus != 0) throw std::runtime_error("mail_parse.py failed: " + r.err);
  return json::parse(r.out);
}

SmtpServer::SmtpServer(const std::string& user, const std::string& password)
    : server_("the SMTP server", kScripts + "/smtp_server.py", {user, password}, "ports.json"),
      ports_(json::parse(server_.Ready())) {}

int SmtpServer::Port(const std::string& flavour) const {
  return ports_.at(flavour).get<int>();
}

std::string SmtpServer::CaFile() const {
  return ports_.at("ca").get<std::string>();
}

std::vector<json> SmtpServer::Messages() const {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(server_.Dir() / "mail"))
    if (e.path().extension() == ".json") files.push_back(e.path());
  // Directory order is unspecified; sorting relies on file names that follow the order of arrival.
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
  // A file that doesn't exist yet reads as empty text, so there are no events before the first one
  // and after Clear.
  std::istringstream in(slurp(server_.Dir() / "events.jsonl"));
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(json::parse(line));
  return out;
}

void SmtpServer::Clear() {
  for (const auto& e : fs::directory_iterator(server_.Dir() / "mail")) fs::remove(e.path());
  fs::remove(server_.Dir() / "events.jsonl");
}

}  // namespace ledgora::testing
