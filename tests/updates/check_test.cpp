/*
 * Exercises the update check against a test server: which versions count as newer, which installer
 * entries may be offered, and how failures show in the status. A test publishes a manifest, builds
 * a service for a given running version and inspects what Check returns. The requests the server
 * recorded show what was sent, or that nothing was sent at all.
 */
#include <string>

#include <gtest/gtest.h>

#include "base/text.h"
#include "update_fixture.h"

namespace ledgora::updates::testing {
namespace {

class CheckTest : public UpdateTest {};

TEST_F(CheckTest, ComparesVersionsAndRequiresOnlyWhenAnUpdateExists) {
  struct Case {
    const char* current;
    const char* latest;
    const char* minSupported;
    bool available, required;
  };
  // Version parts compare as numbers: v1.10.0 is newer than v1.9.3 although it sorts first as
  // text. Copies at v0.0.0 or dev are offered nothing. A minimum above the running version counts
  // just when there is an update to take: v1.3.8 with minimum v1.3.9 must update to v1.4.0, but
  // not when the latest is v1.3.8 itself.
  const Case cases[] = {
      {"v1.9.3", "v1.10.0", "", true, false},      {"v1.3.8", "v1.3.8", "", false, false},
      {"v0.0.0", "v1.4.0", "", false, false},      {"dev", "v1.4.0", "v1.3.9", false, false},
      {"v1.3.8", "v1.4.0", "v1.3.9", true, true},  {"v1.3.8", "v1.3.8", "v1.3.9", false, false},
      {"v1.3.9", "v1.4.0", "v1.3.9", true, false},
  };
  for (const auto& c : cases) {
    serveManifest(manifest(c.latest, c.minSupported));
    auto s = service(c.current)->Check();
    SCOPED_TRACE(std::string(c.current) + " against " + c.latest);
    EXPECT_EQ(s.error, "");
    EXPECT_EQ(s.current, c.current);
    EXPECT_EQ(s.latest, c.latest);
    EXPECT_EQ(s.updateAvailable, c.available);
    EXPECT_EQ(s.updateRequired, c.required);
    EXPECT_EQ(s.canInstall, c.available);
    EXPECT_EQ(s.downloadUrl, "https://ledgora.example/download");
    EXPECT_EQ(s.releaseNotes, "https://ledgora.example/notes");
    // A UTC time to the second, such as 2026-01-01T00:00:00Z, has 20 characters.
    EXPECT_EQ(s.checkedAt.size(), 20u) << s.checkedAt;
  }
  // The last request belongs to the last case, hence v1.3.9 in the user agent.
  auto seen = server->Requests().back();
  EXPECT_EQ(seen.at("path"), "/manifest.json");
  EXPECT_EQ(seen.at("userAgent"), "Ledgora/v1.3.9");
}

TEST_F(CheckTest, AnInstallerThatFailsAnyRuleIsNotOfferedThoughTheUpdateIs) {
  auto good = manifest("v1.4.0").at("linuxInstaller");
  // Copies the good entry and changes one field, so a refusal can be put down to that field.
  auto variant = [&](const char* key, json::Json value) {
    auto i = good;
    i[key] = value;
    return i;
  };
  // The refused addresses keep the server's real port, so the port cannot be the reason they are
  // turned down.
  std::string port = std::to_string(server->Port());
  const std::pair<const char*, json::Json> refused[] = {
      {"other host", variant("url", "https://localhost:" + port + "/installer.run")},
      {"sub-domain of the trusted host", variant("url", "https://x.127.0.0.1:" + port + "/i.run")},
      {"http", variant("url", "http://127.0.0.1:" + port + "/installer.run")},
      {"63-digit digest", variant("sha256", good.at("sha256").get<std::string>().substr(1))},
      {"digest not hexadecimal", variant("sha256", std::string(64, 'g'))},
      {"size 0", variant("size", 0)},
      {"over 100 MiB", variant("size", kMaxInstallerSize + 1)},
      {"no installer", nullptr},
  };
  for (const auto& [why, installer] : refused) {
    auto m = manifest("v1.4.0");
    m["linuxInstaller"] = installer;
    serveManifest(m);
    auto s = service("v1.3.8")->Check();
    EXPECT_TRUE(s.updateAvailable) << why;
    EXPECT_FALSE(s.canInstall) << why;
  }

  // Upper-case digests, blanks and a host in capitals are accepted as the
  // same thing; the largest allowed size too.
  auto m = manifest("v1.4.0");
  m["linuxInstaller"]["sha256"] =
      " " + text::ToUpperAscii(good.at("sha256").get<std::string>()) + " ";
  m["linuxInstaller"]["size"] = kMaxInstallerSize;
  serveManifest(m);
  auto svc = service("v1.3.8");
  EXPECT_TRUE(svc->Check().canInstall);
  // The digest is trimmed and put in lower case before it is stored, so it equals the original
  // spelling again.
  EXPECT_EQ(svc->installer->sha256, good.at("sha256"));

  // Not running from the folder the installer recorded.
  serveManifest(manifest("v1.4.0"));
  svc = service("v1.3.8");
  // An empty path means that no install folder was found for this copy.
  svc->installDir = [] { return fs::path(); };
  EXPECT_FALSE(svc->Check().canInstall);
}

TEST_F(CheckTest, FailuresAreReportedInTheStatusAndLeaveTheFieldsEmpty) {
  auto svc = service("v1.3.8");

  svc->manifestURL = server->Url("missing.json");
  EXPECT_EQ(svc->Check().error, "manifest returned HTTP 404");

  // Valid JSON, but longer than the part that is read.
  auto big = manifest("v1.4.0");
  // The padding alone is as long as the limit, so with the other fields around it the text is cut
  // before its closing brace.
  big["padding"] = std::string(kManifestBodyLimit, 'x');
  server->Put("big.json", big.dump());
  svc->manifestURL = server->Url("big.json");
  auto s = svc->Check();
  EXPECT_EQ(s.error, "manifest not valid JSON");

  // Text that breaks off, an array at the top level and a number in place of the version text all
  // give the same message.
  for (const char* body : {"{\"latest\": ", "[1, 2]", "{\"latest\": 7}"}) {
    server->Put("bad.json", body);
    svc->manifestURL = server->Url("bad.json");
    EXPECT_EQ(svc->Check().error, "manifest not valid JSON") << body;
  }

  svc->manifestURL = "https://127.0.0.1:1/manifest.json";
  s = svc->Check();
  EXPECT_EQ(s.error, "could not reach update server");
  EXPECT_EQ(s.latest, "");
  EXPECT_FALSE(s.updateAvailable || s.canInstall);
  EXPECT_EQ(svc->LastResult().error, "could not reach update server");

  // A certificate the program does not trust is as good as no server.
  svc->manifestURL = server->Url("manifest.json");
  // With the system's bundle in place of the fixture's, the server's certificate no longer
  // verifies and the handshake fails.
  svc->caFile = "/etc/ssl/certs/ca-certificates.crt";
  EXPECT_EQ(svc->Check().error, "could not reach update server");
}

TEST_F(CheckTest, ManagedOrDisabledCopiesNeverAskTheServer) {
  serveManifest(manifest("v1.4.0"));
  // The refusals below must leave this count unchanged, which shows that they happen before any
  // connection is made.
  auto before = server->Requests().size();
  const std::pair<PackageManager, const char*> managed[] = {
      {PackageManager::Distribution, "updates for this copy come from your package manager"},
      {PackageManager::Flatpak, "updates for this copy come from your software centre"},
  };
  for (const auto& [by, message] : managed) {
    auto svc = service("v1.3.8");
    svc->ManagedBy(by);
    auto s = svc->Check();
    EXPECT_EQ(s.error, message);
    EXPECT_FALSE(s.checkedAt.empty());
  }
  auto svc = service("v1.3.8");
  svc->enabled = [] { return false; };
  EXPECT_EQ(svc->Check().error, "update check is disabled in Settings");
  EXPECT_EQ(server->Requests().size(), before);
}

TEST_F(CheckTest, LastResultHoldsOnlyTheVersionUntilACheckCompletes) {
  serveManifest(manifest("v1.4.0"));
  auto svc = service("v1.3.8");
  json::Json before = svc->LastResult();
  EXPECT_EQ(before.at("current"), "v1.3.8");
  EXPECT_EQ(before.at("checkedAt"), "");
  auto checked = svc->Check();
  // Comparing as JSON covers the serialised fields without naming them one by one.
  EXPECT_EQ(json::Json(svc->LastResult()), json::Json(checked));
}

}  // namespace
}  // namespace ledgora::updates::testing
