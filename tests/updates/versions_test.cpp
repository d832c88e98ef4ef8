/*
 * Checks the decisions behind an update: how versions split and compare, which addresses are
 * accepted, who looks after an installed copy, and which folder belongs to the running program.
 * The version, address and package manager tests feed in fixed strings. The install folder test
 * builds a throw-away home with Installed, then changes the desktop entry or the path to the
 * program and asks installDirFor again.
 */
#include <fstream>
#include <tuple>

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "updates/updates.h"

namespace ledgora::updates {
namespace {

namespace fs = std::filesystem;
using Triple = std::tuple<int64_t, int64_t, int64_t>;

// Missing or unreadable parts count as 0 without spoiling the others: "1..5" gives 1, 0, 5. One
// lowercase v is dropped, so "V1.2.3" loses its first number but keeps 2 and 3. A fourth part is
// ignored, and a number too large for int64_t stops at INT64_MAX.
TEST(VersionTest, SplitsIntoThreeLeadingNumbers) {
  const std::pair<const char*, Triple> cases[] = {
      {"v1.4.0", {1, 4, 0}},     {"1.3.8-beta", {1, 3, 8}},
      {"2", {2, 0, 0}},          {"dev", {0, 0, 0}},
      {" v1.10.3 ", {1, 10, 3}}, {"1.2.3.4", {1, 2, 3}},
      {"V1.2.3", {0, 2, 3}},     {"vv1.2", {0, 2, 0}},
      {"1..5", {1, 0, 5}},       {"99999999999999999999999.1", {INT64_MAX, 1, 0}},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(splitVersion(text), want) << text;
}

TEST(VersionTest, NewerComparesNumbersNotTextAndNeverFromZero) {
  // As text "1.10.0" would sort before "1.9.3"; as numbers 10 beats 9 in the second place.
  EXPECT_TRUE(isNewer("v1.10.0", "v1.9.3"));
  EXPECT_FALSE(isNewer("v1.9.3", "v1.10.0"));
  EXPECT_FALSE(isNewer("v1.3.8", "v1.3.8"));
  EXPECT_TRUE(isNewer("v2", "v1.99.99"));
  // "dev" splits to 0, 0, 0, the same as v0.0.0, so neither is newer.
  EXPECT_FALSE(isNewer("dev", "v0.0.0"));
  EXPECT_FALSE(versionIsReal("v0.0.0"));
  EXPECT_TRUE(versionIsReal("v0.0.1"));
}

TEST(VersionTest, OnlyHttpsUrlsWithAHostSurvive) {
  // Outer spaces go and the scheme becomes lowercase, while the host keeps its capitals. An
  // address without a path gains a slash, and a refused one comes back as an empty string.
  EXPECT_EQ(httpsOnly(" HTTPS://Ledgora.example/notes "), "https://Ledgora.example/notes");
  EXPECT_EQ(httpsOnly("https://ledgora.example"), "https://ledgora.example/");
  for (const char* bad :
       {"http://ledgora.example/", "https:///path", "ftp://x/", "notes", "", "javascript:alert(1)"})
    EXPECT_EQ(httpsOnly(bad), "") << bad;
}

// An absent key tells the reader that nothing went wrong, whereas canInstall is written even when
// false.
TEST(StatusJsonTest, LeavesTheErrorOutOnlyWhenEmpty) {
  Status s;
  s.current = "v1.3.8";
  EXPECT_FALSE(json::Json(s).contains("error"));
  s.error = "could not reach update server";
  EXPECT_EQ(json::Json(s).at("error"), "could not reach update server");
  EXPECT_EQ(json::Json(s).at("canInstall"), false);
}

TEST(PackageManagerTest, CopiesUnderUsrOrInsideFlatpakAreLeftToTheirPackageManager) {
  EXPECT_EQ(ManagerOf("/usr/bin/ledgora", false), PackageManager::Distribution);
  EXPECT_EQ(ManagerOf("/app/bin/ledgora", true), PackageManager::Flatpak);
  EXPECT_EQ(ManagerOf("/home/ann/.local/opt/Ledgora/bin/ledgora", false), PackageManager::None);
  // The match is on the whole folder name: "/usrlocal" merely starts with the same letters as
  // "/usr".
  EXPECT_EQ(ManagerOf("/usrlocal/bin/ledgora", false), PackageManager::None);
  EXPECT_STREQ(InstalledBy(ManagerOf("/usr/bin/ledgora", false)), "package-manager");
  EXPECT_STREQ(InstalledBy(ManagerOf("/app/bin/ledgora", true)), "flatpak");
  EXPECT_STREQ(InstalledBy(ManagerOf("/home/ann/.local/opt/Ledgora/bin/ledgora", false)), "user");
}

// The layout the per-user installer leaves: FOLDER/bin/ledgora and a
// desktop entry that records FOLDER.
struct Installed {
  // Must stay the first member: folder and dataHome are initialized from it, in order of
  // declaration.
  testing::TempDir home;
  fs::path folder = home / "opt" / "Ledgora";
  fs::path dataHome = home / "share";
  Installed() {
    fs::create_directories(folder / "bin");
    std::ofstream(folder / "bin" / "ledgora") << "program";
    fs::create_directories(dataHome / "applications");
  }
  // Opening the stream truncates the file, so each call replaces the previous record and a test
  // can move from case to case on one home.
  void record(const std::string& location, const std::string& group = "[Desktop Entry]") {
    std::ofstream(dataHome / "applications" / "com.ledgora.Ledgora.desktop")
        << group << "\nName=Ledgora\nX-Ledgora-InstallLocation=" << location << "\n";
  }
};

TEST(InstallDirTest, IsTheRecordedFolderOnlyWhenTheProgramRunsFromIt) {
  Installed in;
  auto exe = in.folder / "bin" / "ledgora";
  EXPECT_EQ(installDirFor(exe, in.dataHome), fs::path()) << "no record yet";

  in.record(in.folder.string());
  // The answer is the canonical path, so the expected value is resolved too; the temporary folder
  // may itself lie behind a link.
  EXPECT_EQ(installDirFor(exe, in.dataHome), fs::canonical(in.folder));

  // The same folder reached through a symbolic link on either side.
  fs::create_directory_symlink(in.folder, in.home / "link");
  EXPECT_EQ(installDirFor(in.home / "link" / "bin" / "ledgora", in.dataHome),
            fs::canonical(in.folder));
  // Now the record names the link and the program runs from the real folder, the reverse of the
  // case above. Both sides have to be resolved before they are compared.
  in.record((in.home / "link").string());
  EXPECT_EQ(installDirFor(exe, in.dataHome), fs::canonical(in.folder));

  // A copy elsewhere, a record in another group, a relative or missing one.
  fs::create_directories(in.home / "other" / "bin");
  // The record is valid here, but it names a folder other than the one this copy runs from.
  fs::copy_file(exe, in.home / "other" / "bin" / "ledgora");
  in.record(in.folder.string());
  EXPECT_EQ(installDirFor(in.home / "other" / "bin" / "ledgora", in.dataHome), fs::path());
  in.record(in.folder.string(), "[Desktop Action new]");
  EXPECT_EQ(installDirFor(exe, in.dataHome), fs::path());
  in.record("opt/Ledgora");
  EXPECT_EQ(installDirFor(exe, in.dataHome), fs::path());
  // An absolute path to a folder that does not exist, so there is nothing to match the program
  // against.
  in.record((in.home / "gone").string());
  EXPECT_EQ(installDirFor(exe, in.dataHome), fs::path());
}

// Both folders are refused with the same message, which shows that the folder was the reason and
// not the installer path.
TEST(LaunchInstallerTest, RefusesARelativeFolderOrOneWithAQuote) {
  for (const char* folder : {"opt/Ledgora", "/home/ann/Led\"gora"}) {
    auto r = launchInstaller("/tmp/none/ledgora-installer.run", folder);
    ASSERT_FALSE(r) << folder;
    EXPECT_EQ(r.error().message, "unexpected install folder");
  }
}

}  // namespace
}  // namespace ledgora::updates
