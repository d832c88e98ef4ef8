#include <glib.h>

#include <fstream>

#include <gtest/gtest.h>

#include "loginitem/loginitem.h"
#include "support/temp_dir.h"

namespace ledgora::loginitem {
namespace {

using testing::TempDir;

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p);
  // A missing file gives an empty string.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(LoginItemTest, EnablingWritesAnAutostartEntryForTheRunningExecutable) {
  TempDir dir;
  // The folder does not exist yet: status must report that as disabled, and enabling must create
  // it.
  Service svc{.autostartDir = dir / "autostart"};
  EXPECT_FALSE(svc.LoginItemStatus()->enabled);
  ASSERT_TRUE(svc.SetLoginItem(true));
  auto status = svc.LoginItemStatus();
  EXPECT_TRUE(status->enabled);
  EXPECT_EQ(status->managedBy, "");
  auto entry = slurp(dir / "autostart" / "com.ledgora.Ledgora.desktop");
  EXPECT_NE(entry.find("Exec=\"" + Executable()->string() + "\"\n"), std::string::npos) << entry;
  EXPECT_TRUE(entry.starts_with("[Desktop Entry]\nType=Application\n"));

  ASSERT_TRUE(svc.SetLoginItem(false));
  EXPECT_FALSE(svc.LoginItemStatus()->enabled);
  EXPECT_TRUE(svc.SetLoginItem(false)) << "disabling an absent entry succeeds";
}

TEST(LoginItemTest, AnEntryForAnotherPathStillCountsAndEnablingRewritesIt) {
  TempDir dir;
  std::filesystem::create_directories(dir / "autostart");
  std::ofstream(dir / "autostart" / "com.ledgora.Ledgora.desktop")
      << "[Desktop Entry]\nExec=/old/ledgora\n";
  Service svc{.autostartDir = dir / "autostart"};
  EXPECT_TRUE(svc.LoginItemStatus()->enabled);
  ASSERT_TRUE(svc.SetLoginItem(true));
  EXPECT_EQ(slurp(dir / "autostart" / "com.ledgora.Ledgora.desktop").find("/old/ledgora"),
            std::string::npos);
}

// The executable the desktop would start for this entry, read as GLib reads
// it: the string value unescaped, the command line split, field codes expanded.
std::string launchedPath(const std::string& entry) {
  GKeyFile* file = g_key_file_new();
  // Stays the result if the entry cannot be parsed or the command splits into more than one word,
  // so an unquoted space is caught.
  std::string out = "(unreadable)";
  if (g_key_file_load_from_data(file, entry.c_str(), entry.size(), G_KEY_FILE_NONE, nullptr)) {
    gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
    gchar** argv = nullptr;
    if (exec && g_shell_parse_argv(exec, nullptr, &argv, nullptr) && g_strv_length(argv) == 1) {
      out.clear();
      for (const char* c = argv[0]; *c; ++c) {
        out += *c;
        // Keeps the first percent sign and skips the second, so "100%%" becomes "100%".
        if (c[0] == '%' && c[1] == '%') ++c;
      }
    }
    // argv and exec may still be null here, which both GLib free functions accept.
    g_strfreev(argv);
    g_free(exec);
  }
  g_key_file_free(file);
  return out;
}

TEST(LoginItemTest, ExecPathsSurviveTheDesktopEntryRulesWhateverTheyContain) {
  // Two layers of escaping apply: the key file turns a doubled backslash into one, then shell
  // quoting removes another level. One backslash in a path is therefore written as four, read as
  // two, and ends as one. A quote, dollar or backtick needs two backslashes in front.
  const std::pair<const char*, const char*> cases[] = {
      {"/opt/ledgora/ledgora", R"(Exec="/opt/ledgora/ledgora")"},
      {"/opt/100% Ledgora/ledgora", R"(Exec="/opt/100%% Ledgora/ledgora")"},
      {"/home/u/%u %f/ledgora", R"(Exec="/home/u/%%u %%f/ledgora")"},
      {"/opt/My \"Apps\"/$HOME/led`gora", R"(Exec="/opt/My \\"Apps\\"/\\$HOME/led\\`gora")"},
      {"/opt/back\\slash/ledgora", R"(Exec="/opt/back\\\\slash/ledgora")"},
      {"/opt/Ledgora Ελληνικά/ledgora", R"(Exec="/opt/Ledgora Ελληνικά/ledgora")"},
  };
  for (const auto& [path, line] : cases) {
    auto entry = DesktopEntry(path);
    EXPECT_NE(entry.find(std::string(line) + "\n"), std::string::npos) << entry;
    EXPECT_EQ(launchedPath(entry), path);
  }
}

TEST(LoginItemTest, DefaultFolderFollowsXdgConfigHome) {
  const char* old = std::getenv("XDG_CONFIG_HOME");
  std::string saved = old ? old : "";
  setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
  EXPECT_EQ(*AutostartDir(), "/tmp/cfg/autostart");
  setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
  EXPECT_TRUE(AutostartDir()->string().ends_with("/.config/autostart"));
  if (old)
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
}

TEST(LoginItemTest, CopyInsideFlatpakAsksTheDesktopAndReportsARefusal) {
  TempDir dir;
  bool answer = false;
  std::vector<bool> asked;
  Service svc{.inFlatpak = true,
              .requestBackground = [&](bool on) -> Result<bool> {
                asked.push_back(on);
                return answer;
              },
              .autostartDir = dir.path()};
  auto refused = svc.SetLoginItem(true);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message,
            "Ledgora is not allowed to start at login — allow it in your desktop's settings for "
            "background apps");
  EXPECT_FALSE(svc.LoginItemStatus()->enabled);
  answer = true;
  ASSERT_TRUE(svc.SetLoginItem(true));
  EXPECT_TRUE(svc.LoginItemStatus()->enabled);
  ASSERT_TRUE(svc.SetLoginItem(false));
  EXPECT_FALSE(svc.LoginItemStatus()->enabled);
  EXPECT_EQ(asked, (std::vector<bool>{true, true, false}));
}

}  // namespace
}  // namespace ledgora::loginitem
