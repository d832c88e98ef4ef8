/*
 * Checks which directory Resolve chooses and creates: a non-empty option comes first, then
 * LEDGORA_DATA_DIR, then a default under XDG_DATA_HOME or the home directory. The fixture clears
 * both override variables and points HOME into a temporary directory, and a test then sets its own
 * values on top with a nested ScopedEnv. Environment, working directory and umask belong to the
 * whole process, so each change is undone before the test ends. Undoing runs in reverse order of
 * declaration, which lets the nested guards stack.
 */
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "datadir/datadir.h"
#include "support/temp_dir.h"

namespace ledgora::datadir {
namespace {

namespace fs = std::filesystem;

// Sets (or with nullopt unsets) environment variables and restores them.
class ScopedEnv {
 public:
  ScopedEnv(std::initializer_list<std::pair<const char*, std::optional<std::string>>> vars) {
    for (const auto& [name, value] : vars) {
      const char* old = std::getenv(name);
      // The old value is copied into a string before set runs, because setenv may invalidate the
      // pointer that getenv returned. An unset variable is saved as nullopt, which keeps it apart
      // from one set to empty text.
      saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
      set(name, value);
    }
  }
  ~ScopedEnv() {
    // Going backwards matters if a name is listed twice: the value from before the first change is
    // then written last.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) set(it->first, it->second);
  }

 private:
  static void set(const char* name, const std::optional<std::string>& value) {
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  // Names are held as bare pointers, so they must outlive the object. String literals do.
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

class ScopedCwd {
 public:
  explicit ScopedCwd(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
  ~ScopedCwd() { fs::current_path(old_); }

 private:
  fs::path old_;
};

// The mask keeps the nine permission bits and drops the file type that stat reports in the same
// field.
mode_t modeOf(const fs::path& p) {
  struct stat st;
  EXPECT_EQ(stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 0777;
}

class DataDirTest : public ::testing::Test {
 protected:
  ledgora::testing::TempDir tmp;
  // Must stay declared after tmp, since its initializer builds a path from tmp. Members are
  // destroyed in reverse, so the environment is restored while tmp still exists.
  ScopedEnv env{{"LEDGORA_DATA_DIR", std::nullopt},
                {"XDG_DATA_HOME", std::nullopt},
                {"HOME", (tmp / "home").string()}};
};

TEST_F(DataDirTest, TheOptionBeatsTheEnvironmentVariable) {
  ScopedEnv var{{"LEDGORA_DATA_DIR", (tmp / "from-env").string()}};
  auto dir = Resolve((tmp / "from-option").string());
  ASSERT_TRUE(dir) << dir.error().message;
  EXPECT_EQ(*dir, tmp / "from-option");
  EXPECT_TRUE(fs::is_directory(*dir));
  // The losing candidate must not be created as a side effect.
  EXPECT_FALSE(fs::exists(tmp / "from-env"));
}

TEST_F(DataDirTest, AnEmptyOptionFallsBackToTheEnvironmentVariable) {
  ScopedEnv var{{"LEDGORA_DATA_DIR", (tmp / "from-env").string()}};
  auto dir = Resolve("");
  ASSERT_TRUE(dir) << dir.error().message;
  EXPECT_EQ(*dir, tmp / "from-env");
  EXPECT_TRUE(fs::is_directory(*dir));
  EXPECT_FALSE(fs::exists(tmp / "home" / ".local"));
}

TEST_F(DataDirTest, RelativeOverridesAreMadeAbsoluteAgainstTheWorkingDirectory) {
  fs::create_directory(tmp / "cwd");
  ScopedCwd cwd(tmp / "cwd");
  // Read back from the system instead of reusing the tmp path: if the temporary directory is
  // reached through a symbolic link, the working directory is reported with the link resolved and
  // the comparison would fail.
  fs::path base = fs::current_path();
  struct Case {
    std::string option;
    std::optional<std::string> envVar;
    fs::path want;
  };
  // The wanted paths are normalised: "./a/../b/" loses its dot segments and trailing slash and
  // becomes base/b, while "../up" climbs out of base.
  const Case cases[] = {
      {"rel/data", std::nullopt, base / "rel" / "data"},
      {"", "from-env", base / "from-env"},
      {"./a/../b/", std::nullopt, base / "b"},
      {"../up", std::nullopt, base.parent_path() / "up"},
  };
  for (const auto& c : cases) {
    ScopedEnv var{{"LEDGORA_DATA_DIR", c.envVar}};
    auto dir = Resolve(c.option);
    ASSERT_TRUE(dir) << c.option << ": " << dir.error().message;
    EXPECT_TRUE(dir->is_absolute());
    EXPECT_EQ(*dir, c.want) << c.option;
    EXPECT_TRUE(fs::is_directory(*dir)) << c.option;
  }
}

TEST_F(DataDirTest, DefaultsToLedgoraUnderXdgDataHome) {
  ScopedEnv var{{"XDG_DATA_HOME", (tmp / "xdg").string()}};
  auto dir = Resolve("");
  ASSERT_TRUE(dir) << dir.error().message;
  EXPECT_EQ(*dir, tmp / "xdg" / "Ledgora");
  EXPECT_TRUE(fs::is_directory(*dir));
}

TEST_F(DataDirTest, DefaultsToLocalShareInHomeWhenXdgDataHomeIsUnsetEmptyOrRelative) {
  for (std::optional<std::string> xdg :
       {std::optional<std::string>(), std::optional<std::string>(""),
        std::optional<std::string>("relative/share")}) {
    ScopedEnv var{{"XDG_DATA_HOME", xdg}};
    auto dir = Resolve("");
    ASSERT_TRUE(dir) << dir.error().message;
    EXPECT_EQ(*dir, tmp / "home" / ".local" / "share" / "Ledgora") << xdg.value_or("(unset)");
    EXPECT_TRUE(fs::is_directory(*dir));
  }
  // The ignored relative value must not have left a directory under the working directory.
  EXPECT_FALSE(fs::exists("relative"));
}

TEST_F(DataDirTest, WithoutHomeTheDefaultComesFromTheUserAccount) {
  ScopedEnv var{{"HOME", std::nullopt}};
  struct passwd* pw = getpwuid(getuid());
  ASSERT_NE(pw, nullptr);
  // Asks defaultDir directly, as Resolve would create the directory, here in the real home of the
  // account running the tests.
  auto dir = defaultDir();
  ASSERT_TRUE(dir) << dir.error().message;
  EXPECT_EQ(*dir, fs::path(pw->pw_dir) / ".local" / "share" / "Ledgora");
}

TEST_F(DataDirTest, CreatesTheDirectoryAndMissingParentsOwnerOnly) {
  // With this mask an ordinary mkdir of mode 0777 would give 0755, so the 0700 expected below
  // cannot come from the mask. It is put back before the first ASSERT, which could leave the test
  // early.
  mode_t oldMask = umask(022);
  auto dir = Resolve((tmp / "a" / "b" / "data").string());
  umask(oldMask);
  ASSERT_TRUE(dir) << dir.error().message;
  EXPECT_EQ(modeOf(tmp / "a"), 0700u);
  EXPECT_EQ(modeOf(tmp / "a" / "b"), 0700u);
  EXPECT_EQ(modeOf(*dir), 0700u);

  // An existing directory is accepted as it is.
  auto again = Resolve((tmp / "a" / "b" / "data").string());
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_EQ(*again, *dir);
}

TEST_F(DataDirTest, ReportsAPathThatCannotBeCreated) {
  // The temporary stream closes at the end of the statement, so a regular file now stands where a
  // parent directory is needed. The error names that file as the failing mkdir, not the full path
  // wanted.
  std::ofstream(tmp / "file") << "not a folder";
  fs::path wanted = tmp / "file" / "data";
  auto dir = Resolve(wanted.string());
  ASSERT_FALSE(dir);
  EXPECT_EQ(dir.error().message, fmt::format("create data dir \"{}\": mkdir {}: Not a directory",
                                             wanted.string(), (tmp / "file").string()));
}

TEST_F(DataDirTest, ReportsARelativeOverrideWhenTheWorkingDirectoryIsGone) {
  fs::create_directory(tmp / "gone");
  ScopedCwd cwd(tmp / "gone");
  // The process now stands in a directory without a name, so asking for the current path fails.
  // The guard saved the earlier directory beforehand and can still return to it.
  fs::remove(tmp / "gone");
  auto dir = Resolve("data");
  ASSERT_FALSE(dir);
  EXPECT_EQ(dir.error().message, "resolve override path: No such file or directory");
}

}  // namespace
}  // namespace ledgora::datadir
