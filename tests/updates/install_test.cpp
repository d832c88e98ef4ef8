/*
 * Exercises installing an update from download to relaunch, and the start-up code around it. Many
 * tests replace the service's launch step with a recorder, so the download, the files in the work
 * folder and the log can be inspected without running an installer. The attempt file one service
 * writes is what a later one reads to judge whether the update took effect, which is why a test
 * may build two services over one work folder. Two tests run the real installer, and the last runs
 * the application's own start-up against a silent server.
 */
#include <gio/gdesktopappinfo.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "app/startup.h"
#include "logging/logging.h"
#include "support/process.h"
#include "update_fixture.h"

extern char** environ;

namespace ledgora::updates::testing {
namespace {

using ledgora::testing::ProgramPath;
using ledgora::testing::RunProcess;

// lstat looks at the entry itself, so a symbolic link would show its own mode and not its
// target's. The mask keeps the nine permission bits.
unsigned modeOf(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 0777;
}

// Polls until `done` holds; false after a minute.
template <class F>
bool eventually(F done) {
  // The condition is tested before the clock, so one that already holds returns at once. It is
  // called repeatedly and must bear that.
  auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Environment variables changed for one test; put back afterwards.
class ScopedEnv {
 public:
  void set(const char* name, const std::string& value) {
    save(name);
    setenv(name, value.c_str(), 1);
  }
  void unset(const char* name) {
    save(name);
    unsetenv(name);
  }
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }

 private:
  void save(const char* name) {
    const char* v = std::getenv(name);
    // nullopt records that the variable was unset, which is different from set but empty; the
    // destructor then unsets it again.
    saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A real process standing in for the running copy that starts an update.
class RunningCopy {
 public:
  RunningCopy() {
    char* argv[] = {const_cast<char*>("/bin/sleep"), const_cast<char*>("600"), nullptr};
    EXPECT_EQ(posix_spawn(&pid_, argv[0], nullptr, nullptr, argv, environ), 0);
  }
  ~RunningCopy() { End(); }
  pid_t Pid() const { return pid_; }
  void End() {
    // Lets the destructor follow an explicit End without effect. It also matters because kill with
    // pid -1 would signal every process the user may signal.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    // The child has been reaped by now. Without the wait it would linger as a zombie whose pid
    // still exists, and whoever watches that pid could take the copy for running.
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

// What a recorded launch was asked to start, and how often. With calls at 0 the two paths are
// empty.
struct Launch {
  fs::path installer, folder;
  int calls = 0;
};

// Adds a real log file to the update fixture, since several outcomes are checked by the lines they
// write. The log is set up after the base fixture, whose temporary folder it lives in.
class InstallTest : public UpdateTest {
 protected:
  void SetUp() override {
    UpdateTest::SetUp();
    auto log = logging::Setup(tmp / "data");
    ASSERT_TRUE(log) << log.error().message;
    logHandle = *log;
  }
  void TearDown() override { logHandle.close(); }

  // A service whose launch only records what it was asked to start.
  std::unique_ptr<Service> recording(const std::string& current, Launch& seen) {
    auto svc = service(current);
    // The lambda holds a reference, so the Launch must outlive the service. The right-hand side is
    // built before the assignment, so calls goes from 0 to 1 on the first launch.
    svc->launch = [&seen](const fs::path& installer, const fs::path& folder) -> ledgora::Status {
      seen = {installer, folder, seen.calls + 1};
      return Ok();
    };
    return svc;
  }

  std::string logText() const { return Slurp(logHandle.logPath); }

  logging::Handle logHandle;
};

TEST_F(InstallTest, AVerifiedInstallerIsStartedPrivatelyAndTheProgramQuits) {
  serveManifest(manifest("v1.4.0"));
  Launch seen;
  auto svc = recording("v1.3.8", seen);
  // Atomic because the quit callback may run on another thread, after Install has returned; that
  // is also why the test polls for it further down.
  std::atomic<bool> quitAsked = false;
  svc->SetQuit([&] { quitAsked = true; });

  auto done = svc->Install();
  ASSERT_TRUE(done) << done.error().message;
  ASSERT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.installer, workDir / "ledgora-installer.run");
  EXPECT_EQ(seen.folder, installFolder);
  EXPECT_EQ(Slurp(seen.installer), RealInstaller().bytes);
  // The installer must be executable, and by its owner alone: 0700 for the file and its folder,
  // 0600 for the attempt, which is plain data.
  EXPECT_EQ(modeOf(seen.installer), 0700u);
  EXPECT_EQ(modeOf(workDir), 0700u);
  EXPECT_EQ(Slurp(workDir / "attempt.json"), R"({"from":"v1.3.8","to":"v1.4.0"})");
  EXPECT_EQ(modeOf(workDir / "attempt.json"), 0600u);
  EXPECT_TRUE(eventually([&] { return quitAsked.load(); }));
  EXPECT_NE(logText().find("msg=\"update installer started\" from=v1.3.8 to=v1.4.0 dir=" +
                           installFolder.string()),
            std::string::npos)
      << logText();

  // Quitting is under way; nothing starts a second installer.
  auto again = svc->Install();
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message, "the update is already downloading — wait for it to finish");
  EXPECT_EQ(seen.calls, 1);
}

TEST_F(InstallTest, ADownloadThatDoesNotMatchTheManifestIsNeverStarted) {
  const auto& real = RealInstaller().bytes;
  std::string tampered = real;
  // Flips the lowest bit of the middle byte. The length stays right, so the digest has to catch
  // this one.
  tampered[tampered.size() / 2] ^= 0x01;
  const std::string hint = "check your internet connection and try again, or click Download";
  const std::string mismatch =
      "the downloaded update did not match the release — try again in a few minutes, or click "
      "Download";
  struct Case {
    const char* what;
    std::string served;  // empty: nothing under that name
    std::string message;
  };
  const Case cases[] = {
      {"one byte too long", real + "x", mismatch},
      {"one byte short", real.substr(1), mismatch},
      {"tampered", tampered, mismatch},
      {"missing", "", "the update download returned HTTP 404 — " + hint},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what the previous case served; otherwise the "missing" case would find the tampered
    // file instead of a 404.
    fs::remove(server->Www() / "served.run");
    if (!c.served.empty()) server->Put("served.run", c.served);
    auto m = manifest("v1.4.0");
    m["linuxInstaller"]["url"] = server->Url("served.run");
    serveManifest(m);
    Launch seen;
    auto svc = recording("v1.3.8", seen);
    auto r = svc->Install();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, c.message);
    EXPECT_EQ(seen.calls, 0);
    EXPECT_FALSE(fs::exists(workDir / "ledgora-installer.run"));
    EXPECT_FALSE(fs::exists(workDir / "attempt.json"));
    EXPECT_FALSE(svc->installing) << "a failed install can be tried again";
  }
  // This line comes from the "one byte too long" case: the size logged is the manifest's size plus
  // one, while want is the size promised.
  EXPECT_NE(logText().find("msg=\"update download does not match the manifest\" url=" +
                           server->Url("served.run") + " size=" + std::to_string(real.size() + 1) +
                           " want=" + std::to_string(real.size())),
            std::string::npos)
      << "at most one byte more than promised is read";
}

TEST_F(InstallTest, ASecondInstallIsRefusedWhileTheFirstDownloads) {
  serveManifest(manifest("v1.4.0"));
  Launch seen;
  auto svc = recording("v1.3.8", seen);
  // The hold file exists before the first Install begins and goes away after the second has
  // answered, which keeps the first download under way in between.
  auto hold = server->Www() / "installer.run.hold";
  { std::ofstream{hold}; }
  auto first = std::async(std::launch::async, [&] { return svc->Install(); });
  // The request alone is not enough: the wait also needs the partly written file, so the first
  // install is surely past its opening steps when the second one asks.
  ASSERT_TRUE(eventually([&] {
    for (const auto& r : server->Requests())
      if (r.at("path") == "/installer.run") return fs::exists(workDir / "ledgora-installer.run");
    return false;
  }));
  auto second = svc->Install();
  // Must come before the assertion. If that failed with the download still held, leaving the test
  // would block in the destructor of first, which waits for its task.
  fs::remove(hold);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().message, "the update is already downloading — wait for it to finish");
  auto firstDone = first.get();
  EXPECT_TRUE(firstDone) << firstDone.error().message;
  EXPECT_EQ(seen.calls, 1);
}

TEST_F(InstallTest, NothingIsDownloadedWhenTheUpdateCannotBeInstalledHere) {
  const std::string manual = "click Download and run the installer from " + server->Authority();
  Launch seen;
  // The manifest offers the version already running, so there is no update to install.
  serveManifest(manifest("v1.3.8"));
  auto r = recording("v1.3.8", seen)->Install();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "this update cannot be installed from here — " + manual);

  serveManifest(manifest("v1.4.0"));
  auto svc = recording("v1.3.8", seen);
  // Replaces the recorder with a launch that fails, so seen stays at 0 calls. The attempt must be
  // gone afterwards, or the next start would report an install that was not begun.
  svc->launch = [](const fs::path&, const fs::path&) -> ledgora::Status {
    return Fail("no such file");
  };
  r = svc->Install();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "could not start the installer (no such file) — " + manual);
  EXPECT_FALSE(fs::exists(workDir / "attempt.json"));
  EXPECT_EQ(seen.calls, 0);
}

TEST_F(InstallTest, AnInstallThatDidNotTakeEffectIsReportedAtTheNextStart) {
  serveManifest(manifest("v1.4.0"));
  Launch seen;
  // The installer is started but the version does not move.
  ASSERT_TRUE(recording("v1.3.8", seen)->Install());

  // A new service stands for the next start of the program. It still runs v1.3.8 while the attempt
  // names v1.4.0, and that difference is what gets reported.
  auto next = service("v1.3.8");
  auto s = next->Check();
  EXPECT_TRUE(s.updateAvailable);
  EXPECT_TRUE(s.installFailed);
  EXPECT_FALSE(s.canInstall);
  EXPECT_FALSE(fs::exists(workDir)) << "the attempt and the old installer are cleared";
  EXPECT_NE(logText().find("level=WARN msg=\"update install did not finish\" from=v1.3.8 to=v1.4.0 "
                           "running=v1.3.8"),
            std::string::npos)
      << logText();
  // The refusal holds for the life of this service, even though the attempt file behind it has
  // been removed.
  auto r = next->Install();
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message.find("cannot be installed from here"), std::string::npos);

  // An attempt that did take effect is cleared without a word.
  ASSERT_TRUE(recording("v1.3.8", seen)->Install());
  // The running version now equals the attempt's target, so the attempt counts as done.
  auto updated = service("v1.4.0");
  EXPECT_FALSE(updated->Check().installFailed);
  EXPECT_FALSE(fs::exists(workDir));
}

TEST_F(InstallTest, AWorkFolderSomeoneElseCouldEnterIsNeitherReadNorUsed) {
  fs::create_directories(workDir);
  // With 0755 others can enter the folder, so its contents cannot be relied on. The planted
  // attempt names v9.0.0 and would be reported as a failed install if it were read; it must also
  // be left where it is.
  fs::permissions(workDir, fs::perms(0755));
  std::ofstream(workDir / "attempt.json") << R"({"from":"v1.3.8","to":"v9.0.0"})";
  serveManifest(manifest("v1.4.0"));
  auto svc = service("v1.3.8");
  EXPECT_FALSE(svc->Check().installFailed);
  EXPECT_TRUE(fs::exists(workDir / "attempt.json"));
}

TEST(WorkFolderTest, UpdatesGoToAFolderOfTheUsersOwn) {
  struct Case {
    const char* runtime;  // XDG_RUNTIME_DIR; null: unset
    const char* cache;    // XDG_CACHE_HOME; null: unset
    const char* want;
  };
  // The runtime folder comes first, then the cache folder, then .cache under HOME. Relative values
  // such as "run/user/1000" count as unset, so the third case falls through to HOME.
  const Case cases[] = {
      {"/run/user/1000", "/home/u/cache", "/run/user/1000/ledgora-update"},
      {nullptr, "/home/u/cache", "/home/u/cache/ledgora-update"},
      {"run/user/1000", nullptr, "/home/u/.cache/ledgora-update"},
      {nullptr, "cache", "/home/u/.cache/ledgora-update"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    ScopedEnv env;
    env.set("HOME", "/home/u");
    for (auto [name, value] :
         {std::pair{"XDG_RUNTIME_DIR", c.runtime}, std::pair{"XDG_CACHE_HOME", c.cache}}) {
      if (value)
        env.set(name, value);
      else
        env.unset(name);
    }
    // The service is built after the variables are set, because its default work folder is worked
    // out from them at construction.
    EXPECT_EQ(Service().workDir, fs::path(c.want));
  }
}

TEST_F(InstallTest, ARedirectIsFollowedOnlyWhileItStaysOnTheTrustedHost) {
  // The same server under another name, which its certificate holds too.
  const auto elsewhere = "https://localhost:" + std::to_string(server->Port()) + "/installer.run";
  // Counts fetches of the installer itself; each comparison that holds adds 1. The server keeps
  // its request list between cases, so a case compares with the count taken before it began.
  auto fetches = [&] {
    int n = 0;
    for (const auto& r : server->Requests()) n += r.at("path") == "/installer.run";
    return n;
  };
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> redirects;  // name → where it sends
    bool installs;
  };
  // The last case needs the check on each hop: the first redirect stays on the trusted host and
  // the second one leaves it.
  const Case cases[] = {
      {"within the trusted host", {{"moved.run", server->Url("installer.run")}}, true},
      {"to another host", {{"moved.run", elsewhere}}, false},
      {"home first, then away",
       {{"moved.run", server->Url("hop.run")}, {"hop.run", elsewhere}},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(workDir);  // no earlier attempt to report
    // Drops redirects left by the case before, so that a hop.run set earlier cannot affect this
    // one.
    for (const auto* name : {"moved.run", "hop.run"}) server->Redirect(name, "");
    for (const auto& [name, to] : c.redirects) server->Redirect(name, to);
    auto m = manifest("v1.4.0");
    m["linuxInstaller"]["url"] = server->Url("moved.run");
    serveManifest(m);
    int before = fetches();
    Launch seen;
    auto r = recording("v1.3.8", seen)->Install();
    if (c.installs) {
      ASSERT_TRUE(r) << r.error().message;
      EXPECT_EQ(Slurp(seen.installer), RealInstaller().bytes);
      continue;
    }
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message,
              "the update download was redirected to another site — click Download and run the "
              "installer from " +
                  server->Authority());
    EXPECT_EQ(seen.calls, 0);
    EXPECT_EQ(fetches(), before) << "the other host was asked";
    EXPECT_FALSE(fs::exists(workDir / "ledgora-installer.run"));
  }
  EXPECT_NE(logText().find("msg=\"update download redirected to another site\" url=" +
                           server->Url("moved.run") + " to=" + elsewhere),
            std::string::npos)
      << logText();
}

TEST_F(InstallTest, TheInstallFolderIsFoundWhateverItsName) {
  auto home = tmp / "home";
  auto dataHome = home / ".local" / "share";
  // These names hold characters that mean something to a shell or in a desktop entry: quotes,
  // backslash, dollar, semicolon, ampersand, pipe and repeated blanks. RunProcess starts the
  // installer without a shell, so they arrive there unchanged.
  const char* names[] = {"R&D",         "a|b",          "back\\slash", "\"double\" 'single' `back`",
                         "two  spaces", "Ünïcødé 請求", "$HOME;echo"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    auto folder = home / name / "Ledgora";
    auto ran = RunProcess(
        {RealInstaller().path.string(), "--quiet", "--", "--silent", "--dir=" + folder.string()},
        {"HOME=" + home.string(), "XDG_DATA_HOME=" + dataHome.string()});
    ASSERT_EQ(ran.exitStatus, 0) << ran.err;
    auto exe = folder / "bin" / "ledgora";
    // The program knows it was installed there, so it may update itself.
    EXPECT_EQ(installDirFor(exe, dataHome), fs::canonical(folder));
    // The desktop starts exactly that program: GLib reads the entry's Exec
    // as it does to launch it.
    auto entry = dataHome / "applications" / "com.ledgora.Ledgora.desktop";
    // The entry's path is the same for each name, so a later install has to replace the Exec line
    // of the one before.
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry.c_str());
    ASSERT_NE(info, nullptr);
    gchar** argv = nullptr;
    ASSERT_TRUE(
        g_shell_parse_argv(g_app_info_get_commandline(G_APP_INFO(info)), nullptr, &argv, nullptr));
    // Exactly one argument must come out. A badly quoted blank would split the path in two, and an
    // escape taken wrongly would change its text.
    EXPECT_EQ(std::vector<std::string>(argv, argv + g_strv_length(argv)),
              std::vector{exe.string()});
    g_strfreev(argv);
    g_object_unref(info);
  }
}

TEST_F(InstallTest, TheRealInstallerReplacesTheProgramAndStartsTheNewVersionOnceTheOldHasEnded) {
  auto home = tmp / "home";
  auto dataHome = home / ".local" / "share";
  auto folder = home / ".local" / "opt" / "Ledgora";
  auto dataDir = tmp / "relaunched-data";
  ScopedEnv env;
  env.set("HOME", home.string());
  env.set("XDG_DATA_HOME", dataHome.string());
  env.set("LEDGORA_DATA_DIR", dataDir.string());
  // No display and no session bus: the relaunched program does its start-up,
  // then ends without a window and cannot reach another running copy.
  env.unset("DISPLAY");
  env.unset("WAYLAND_DISPLAY");
  env.unset("DBUS_SESSION_BUS_ADDRESS");
  // Both copies keep their update work in the user's cache folder.
  env.unset("XDG_RUNTIME_DIR");
  env.unset("XDG_CACHE_HOME");

  // The copy the user installed earlier.
  auto first = RunProcess(
      {RealInstaller().path.string(), "--quiet", "--", "--silent", "--dir=" + folder.string()});
  ASSERT_EQ(first.exitStatus, 0) << first.err;
  auto exe = folder / "bin" / "ledgora";
  ASSERT_EQ(fs::canonical(folder), installDirFor(exe, dataHome));
  // The file's time is how the test later sees that the program was replaced. The short sleep
  // keeps the two times apart even on a coarse file clock.
  auto oldStamp = fs::last_write_time(exe);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));

  // The running copy reports an older version than the manifest's build.
  serveManifest(manifest(LEDGORA_VERSION));
  // Started as v1.3.7 so that the build's own version counts as newer; the installer therefore
  // puts the same build in place again.
  auto svc = service("v1.3.7");
  svc->workDir = home / ".cache" / "ledgora-update";
  svc->installDir = [&] { return installDirFor(exe, dataHome); };
  RunningCopy running;
  svc->launch = [&](const fs::path& installer, const fs::path& to) {
    return startInstaller(installer, to, running.Pid());
  };
  std::atomic<bool> quitAsked = false;
  svc->SetQuit([&] { quitAsked = true; });
  ledgora::Status done;
  {
    // The shared temporary folder is of no use (another user filled it):
    // the installer unpacks in the private work folder.
    auto unusable = tmp / "shared-tmp";
    std::ofstream(unusable) << "not a folder";
    // Restores TMPDIR when the block ends, so just the installer started by Install inherits the
    // unusable value. done is declared outside to outlive the block.
    ScopedEnv sharedTmp;
    sharedTmp.set("TMPDIR", unusable.string());
    done = svc->Install();
  }
  ASSERT_TRUE(done) << done.error().message;
  EXPECT_TRUE(eventually([&] { return quitAsked.load(); }));

  // The new program is in place, but while the copy that asked for it still
  // runs, nothing is started: a second start would only reach that copy.
  auto relaunchedLog = dataDir / "logs" / "ledgora.log";
  ASSERT_TRUE(eventually([&] {
    std::error_code ec;
    // The file may be absent for a moment while it is replaced. last_write_time then sets ec and
    // returns a value that differs from oldStamp, so the error has to be ruled out too.
    return fs::last_write_time(exe, ec) != oldStamp && !ec;
  }));
  // Gives a relaunch that came too early time to show itself in the log.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_FALSE(fs::exists(relaunchedLog)) << "started while the old copy still ran";
  running.End();

  // The relaunched program is the installed one, it runs the manifest's
  // version, and it takes the attempt as done: no warning, folder cleared.
  ASSERT_TRUE(eventually([&] {
    // Both signs are needed: the log line shows that start-up got as far as the window, and the
    // missing folder shows that the attempt was dealt with.
    return Slurp(relaunchedLog).find("msg=window") != std::string::npos &&
           !fs::exists(svc->workDir);
  })) << Slurp(relaunchedLog);
  auto log = Slurp(relaunchedLog);
  EXPECT_NE(log.find("msg=\"ledgora starting\" version=" LEDGORA_VERSION), std::string::npos)
      << log;
  EXPECT_EQ(log.find("update install did not finish"), std::string::npos) << log;
  auto version = RunProcess({exe.string(), "--version"});
  EXPECT_EQ(version.out, "ledgora " LEDGORA_VERSION "\n");
}

// A listener that completes connections and never says a word.
class BlackHole {
 public:
  BlackHole() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(::listen(fd_, 8), 0);
    // The port was left at 0 for the kernel to choose, so it has to be read back from the socket.
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  ~BlackHole() { ::close(fd_); }
  int Port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST(LaunchCheckTest, AServerThatNeverAnswersHoldsUpNeitherStartUpNorTheEnd) {
  ledgora::testing::TempDir tmp;
  auto dir = tmp.path().string();
  auto customer = RunProcess({ProgramPath(), "--data-dir", dir, "call", "customers.Service.Create",
                              R"({"name":"Acme Ltd"})"});
  ASSERT_EQ(customer.exitStatus, 0) << customer.err;
  auto id = json::Json::parse(customer.out)["id"].get<int64_t>();
  // Sent and due in 2020, so the invoice is long past due and the sweep at start-up has something
  // to change.
  json::Json invoice{
      {"customerId", id},
      {"issueDate", "2020-01-01"},
      {"dueDate", "2020-01-31"},
      {"currencyCode", "USD"},
      {"status", "sent"},
      {"lines", {{{"description", "Work"}, {"quantity", "1"}, {"unitPrice", "10"}}}}};
  auto created = RunProcess(
      {ProgramPath(), "--data-dir", dir, "call", "invoices.Service.Create", invoice.dump()});
  ASSERT_EQ(created.exitStatus, 0) << created.err;
  auto invoiceId = json::Json::parse(created.out)["invoice"]["id"].get<int64_t>();

  BlackHole hole;
  std::atomic<bool> checkStarted = false;
  app::StartupHooks hooks;
  hooks.updates = [&](Service& s) {
    s.manifestURL = "https://127.0.0.1:" + std::to_string(hole.Port()) + "/manifest.json";
    s.packageManager = PackageManager::None;
    s.workDir = tmp / "ledgora-update";
    // Far longer than any test may run: only not waiting for it ends Run.
    s.checkLimit = std::chrono::hours(1);
    // Keeps the original callback by value, so the wrapper can note the call and still give the
    // real answer. Calling s.enabled from inside the wrapper would call itself without end.
    auto enabled = s.enabled;
    s.enabled = [&checkStarted, enabled] {
      checkStarted = true;
      return enabled();
    };
  };
  app::Options options;
  options.dataDir = dir;
  auto ran = app::Run(options, hooks);
  ASSERT_TRUE(ran) << ran.error().message;

  // The launch jobs ran (the sweep flipped the invoice) and start-up ended
  // with the check under way against a server that never answers.
  auto got = RunProcess({ProgramPath(), "--data-dir", dir, "call", "invoices.Service.Get",
                         std::to_string(invoiceId)});
  // The status is read by a separate process, so it shows what start-up really stored in the
  // database.
  EXPECT_EQ(json::Json::parse(got.out)["invoice"]["status"], "overdue") << got.out << got.err;
  EXPECT_TRUE(checkStarted);
}

}  // namespace
}  // namespace ledgora::updates::testing
