/*
 * Checks the folder and file writing helpers on a real file system, each test in a temporary
 * folder of its own. Outcomes are read back from disk as permission bits, bytes and leftover
 * names, not taken from the helpers' word alone.
 */
#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "files/files.h"
#include "support/temp_dir.h"

namespace ledgora::files {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

unsigned modeOf(const fs::path& p) {
  // The mask drops the file type bits. If stat fails, the zeroed struct yields mode 0.
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 0777;
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FilesTest, MakeDirsCreatesEveryMissingFolderWithTheModeAndAcceptsOneAlreadyThere) {
  TempDir tmp;
  auto deep = tmp / "a" / "b" / "c";
  ASSERT_TRUE(MakeDirs(deep, 0700));
  for (const auto& d : {tmp / "a", tmp / "a" / "b", deep}) EXPECT_EQ(modeOf(d), 0700u) << d;
  EXPECT_TRUE(MakeDirs(deep, 0755)) << "already there";
  EXPECT_EQ(modeOf(deep), 0700u) << "an existing folder keeps its mode";

  std::ofstream(tmp / "file") << "x";
  // A plain file stands where a folder is needed, and the error names that file, not the "sub"
  // below it.
  auto blocked = MakeDirs(tmp / "file" / "sub", 0700);
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().message, "mkdir " + (tmp / "file").string() + ": Not a directory");
}

TEST(FilesTest, AReplaceLeavesTheNewBytesAndNoTemporary) {
  TempDir tmp;
  auto target = tmp / "state.json";
  ASSERT_TRUE(ReplaceAtomically(target, "first", 0600));
  EXPECT_EQ(modeOf(target), 0600u);
  ASSERT_TRUE(ReplaceAtomically(target, "second, longer", 0600));
  EXPECT_EQ(slurp(target), "second, longer");
  EXPECT_FALSE(fs::exists(tmp / "state.json.tmp"));
}

TEST(FilesTest, AFailedReplaceKeepsTheOldFileAndRemovesTheTemporary) {
  TempDir tmp;
  // A folder in the way: the temporary is written, the rename fails.
  fs::create_directories(tmp / "busy" / "inside");
  auto renamed = ReplaceAtomically(tmp / "busy", "new", 0644);
  ASSERT_FALSE(renamed);
  EXPECT_FALSE(renamed.error().message.empty());
  EXPECT_FALSE(fs::exists(tmp / "busy.tmp"));
  EXPECT_TRUE(fs::is_directory(tmp / "busy" / "inside"));

  // No folder to write the temporary in.
  auto missing = WriteTemporary(tmp / "nowhere" / "x.json", "new", 0644);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "No such file or directory");
}

TEST(FilesTest, WriteFileCreatesOrTruncates) {
  TempDir tmp;
  auto path = tmp / "out.pdf";
  ASSERT_TRUE(WriteFile(path, "a much longer first version", 0644));
  // The umask can be read only by setting it, so it is put back at once. With a mask of 077, 0644
  // becomes 0600.
  mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(modeOf(path), 0644u & ~static_cast<unsigned>(mask));
  // Without truncation the file would read "shorth longer first version".
  ASSERT_TRUE(WriteFile(path, "short", 0644));
  EXPECT_EQ(slurp(path), "short");
  EXPECT_FALSE(WriteFile(tmp / "missing" / "out.pdf", "x", 0644));
}

}  // namespace
}  // namespace ledgora::files
