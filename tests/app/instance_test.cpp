/*
 * Checks how a data folder is turned into an application id and when two paths count as the same
 * folder. InstanceId gives the default folder the plain id and other folders that id with a
 * suffix; SameDataDir compares two paths directly. The tests use real folders and symbolic links,
 * because different spellings must lead to one answer.
 */
#include <gio/gio.h>

#include <set>

#include <gtest/gtest.h>

#include "app/instance.h"
#include "support/temp_dir.h"

namespace ledgora::app {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

TEST(InstanceTest, TheDefaultFolderKeepsThePlainIdUnderAnySpelling) {
  TempDir tmp;
  auto home = tmp / "share" / "Ledgora";
  fs::create_directories(home);
  fs::create_directory_symlink(home, tmp / "link");
  // The same folder four ways: as it is, with a closing slash, through a dot and through a
  // symbolic link.
  for (const fs::path& spelling :
       {home, fs::path(home.string() + "/"), tmp / "share" / "." / "Ledgora", tmp / "link"}) {
    EXPECT_EQ(InstanceId(spelling, home), "com.ledgora.Ledgora") << spelling;
  }
}

TEST(InstanceTest, EveryOtherFolderGetsItsOwnValidStableId) {
  TempDir tmp;
  auto home = tmp / "Ledgora";
  // Ledgora2 begins like the default folder, and blanks and Greek letters are not allowed in an
  // application id, so a folder name cannot simply be appended.
  std::vector<fs::path> folders = {tmp / "d1",         tmp / "d2",       tmp / "Ledgora2",
                                   tmp / "with blank", tmp / "Ελληνικά", tmp / "-dash"};
  std::set<std::string> ids;
  for (const auto& f : folders) {
    fs::create_directories(f);
    auto id = InstanceId(f, home);
    EXPECT_TRUE(g_application_id_is_valid(id.c_str())) << id;
    EXPECT_TRUE(id.starts_with("com.ledgora.Ledgora.")) << id;
    EXPECT_EQ(id, InstanceId(fs::path(f.string() + "/"), home)) << "same folder, same id";
    ids.insert(id);
  }
  // The set drops repeats, so six ids for six folders means that no two are equal.
  EXPECT_EQ(ids.size(), folders.size()) << "one id per folder";
  // Without a default folder to compare with, a folder still gets an id of its own.
  EXPECT_EQ(InstanceId(tmp / "d1", ""), InstanceId(tmp / "d1", home));
}

TEST(InstanceTest, SameDataDirSeesThroughSpellingsButNotAcrossFolders) {
  TempDir tmp;
  fs::create_directories(tmp / "a");
  fs::create_directories(tmp / "b");
  fs::create_directory_symlink(tmp / "a", tmp / "to-a");
  EXPECT_TRUE(SameDataDir(tmp / "a", tmp / "to-a"));
  EXPECT_TRUE(SameDataDir(tmp / "a", tmp / "b" / ".." / "a"));
  EXPECT_FALSE(SameDataDir(tmp / "a", tmp / "b"));
  // The sub folder was never created, so a path that does not exist must give a plain no.
  EXPECT_FALSE(SameDataDir(tmp / "a", tmp / "a" / "sub"));
}

}  // namespace
}  // namespace ledgora::app
