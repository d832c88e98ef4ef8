#pragma once
// A real HTTPS server on 127.0.0.1 with a throw-away CA, a real installer
// built from this build tree, and update services pointed at both.
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json.h"
#include "support/script_server.h"
#include "support/temp_dir.h"
#include "updates/updates.h"

namespace ledgora::updates::testing {

namespace fs = std::filesystem;

class HttpsServer {
 public:
  HttpsServer();
  int Port() const { return port_; }
  std::string CaFile() const { return ca_; }
  std::string Url(const std::string& name) const;
  std::string Authority() const { return "127.0.0.1:" + std::to_string(port_); }
  // Serves the bytes under the name.
  void Put(const std::string& name, const std::string& bytes) const;
  // Answers the name with a redirect to `location`; an empty one ends that.
  void Redirect(const std::string& name, const std::string& location) const;
  // The requests so far, as {"path", "userAgent"}.
  std::vector<json::Json> Requests() const;
  fs::path Www() const { return server_.Dir() / "www"; }

 private:
  ledgora::testing::ScriptServer server_;
  int port_ = 0;
  std::string ca_;
};

// The per-user installer of this build, made once for the whole test run.
struct BuiltInstaller {
  fs::path path;
  std::string bytes;
  std::string sha256;
};
const BuiltInstaller& RealInstaller();

std::string Slurp(const fs::path& p);
std::string Sha256Hex(const std::string& bytes);

class UpdateTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;

  // A manifest whose installer is the real one served by the test server.
  json::Json manifest(const std::string& latest, const std::string& minSupported = "") const;
  void serveManifest(const json::Json& m) const;
  // A service for `current`, trusting the test server, installing "here".
  std::unique_ptr<Service> service(const std::string& current) const;

  static std::unique_ptr<HttpsServer> server;
  ledgora::testing::TempDir tmp;
  fs::path workDir;
  fs::path installFolder;
};

}  // namespace ledgora::updates::testing
