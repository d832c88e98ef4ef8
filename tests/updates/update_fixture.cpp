/*
 * Sets up what the update tests talk to: a scripted HTTPS server, an installer built once per test
 * process, and a Service wired to both. Suite setup starts the server and publishes the installer
 * bytes. A test then serves a manifest carrying that installer's URL, hash and size, and asks for
 * a Service that reads it. Test and server share a folder: files placed under www get served, and
 * requests are read back from a log beside it.
 */
#include "update_fixture.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include <openssl/evp.h>

#include "support/process.h"

namespace ledgora::updates::testing {

using ledgora::testing::RunProcess;

// A file that cannot be opened gives an empty string, not an error. Requests() relies on that to
// report no requests while there is no log.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string Sha256Hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned n = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &n, EVP_sha256(), nullptr);
  std::string out;
  // Two hex digits and the terminator. The %02x keeps leading zeros, so byte 0x0a adds "0a" and
  // the 32 digest bytes give 64 lowercase characters.
  char buf[3];
  for (unsigned i = 0; i < n; ++i) {
    snprintf(buf, sizeof buf, "%02x", digest[i]);
    out += buf;
  }
  return out;
}

HttpsServer::HttpsServer()
    : server_("the HTTPS server", LEDGORA_SOURCE_DIR "/tests/updates/https_server.py", {},
              "server.json") {
  auto info = json::Json::parse(server_.Ready());
  port_ = info.at("port").get<int>();
  ca_ = info.at("ca").get<std::string>();
}

std::string HttpsServer::Url(const std::string& name) const {
  return "https://" + Authority() + "/" + name;
}

void HttpsServer::Put(const std::string& name, const std::string& bytes) const {
  // Writing beside the target and renaming over it keeps a request from reading half a file. The
  // temporary stream closes at the end of its statement, so the bytes are out before the rename.
  auto tmp = Www() / (name + ".tmp");
  std::ofstream(tmp, std::ios::binary) << bytes;
  fs::rename(tmp, Www() / name);
}

void HttpsServer::Redirect(const std::string& name, const std::string& location) const {
  // The redirect sits in its own file, such as installer.run.redirect, so bytes already put under
  // the name stay untouched. Ending a redirect that was never set is fine, as fs::remove just
  // returns false.
  auto file = Www() / (name + ".redirect");
  if (location.empty())
    fs::remove(file);
  else
    std::ofstream(file) << location;
}

std::vector<json::Json> HttpsServer::Requests() const {
  std::vector<json::Json> out;
  std::istringstream lines(Slurp(server_.Dir() / "requests.jsonl"));
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) out.push_back(json::Json::parse(line));
  return out;
}

const BuiltInstaller& RealInstaller() {
  // Declared before the installer so that it is destroyed after it, which keeps the built file on
  // disk until the process exits.
  static ledgora::testing::TempDir out;
  static BuiltInstaller built = [] {
    auto r = RunProcess({LEDGORA_SOURCE_DIR "/packaging/build_installer.sh", LEDGORA_BINARY_DIR,
                         out.path().string()});
    if (r.exitStatus != 0) throw std::runtime_error("build_installer.sh failed: " + r.err);
    BuiltInstaller b;
    // The path is the first line of the script's output; without a newline the whole output is
    // taken. If the lambda throws, the static stays unset and the next call builds again.
    b.path = r.out.substr(0, r.out.find('\n'));
    b.bytes = Slurp(b.path);
    b.sha256 = Sha256Hex(b.bytes);
    return b;
  }();
  return built;
}

std::unique_ptr<HttpsServer> UpdateTest::server;

void UpdateTest::SetUpTestSuite() {
  if (!server) server = std::make_unique<HttpsServer>();
  // Needed for each suite, because teardown drops the server while the built installer is kept.
  server->Put("installer.run", RealInstaller().bytes);
}

void UpdateTest::TearDownTestSuite() {
  server.reset();
}

void UpdateTest::SetUp() {
  // Its parent is not there yet, as a user's cache folder may not be.
  workDir = tmp / "cache" / "ledgora-update";
  installFolder = tmp / "opt" / "Ledgora";
  fs::create_directories(installFolder);
}

json::Json UpdateTest::manifest(const std::string& latest, const std::string& minSupported) const {
  const auto& inst = RealInstaller();
  return {{"latest", latest},
          {"downloadUrl", "https://ledgora.example/download"},
          {"releaseNotesUrl", "https://ledgora.example/notes"},
          {"minSupported", minSupported},
          {"linuxInstaller",
           {{"url", server->Url("installer.run")},
            {"sha256", inst.sha256},
            {"size", static_cast<int64_t>(inst.bytes.size())}}}};
}

void UpdateTest::serveManifest(const json::Json& m) const {
  server->Put("manifest.json", m.dump());
}

std::unique_ptr<Service> UpdateTest::service(const std::string& current) const {
  auto s = std::make_unique<Service>();
  s->currentVersion = current;
  s->manifestURL = server->Url("manifest.json");
  // Includes the port, so it equals the authority part of the addresses that Url() builds.
  s->trustedHost = server->Authority();
  s->caFile = server->CaFile();
  s->workDir = workDir;
  // Generous: a loaded machine must not turn into a failed check.
  s->checkLimit = std::chrono::seconds(30);
  s->downloadLimit = std::chrono::seconds(60);
  s->installDir = [dir = installFolder] { return dir; };
  return s;
}

}  // namespace ledgora::updates::testing
