/*
 * Downloads an update's installer, checks it against the expected size and SHA-256, and starts it
 * to replace the running copy. Service::Install leads: it claims the installing flag, runs Check,
 * makes a fresh private work folder, calls download, leaves a note of the two versions and
 * launches the installer, then has the program quit so the installer can go on. readAttempt later
 * compares that note with the running version to see whether the install took effect. The folder
 * functions work out which installed copy is running and where the download may be kept.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include <fmt/format.h>

#include "datadir/datadir.h"
#include "files/files.h"
#include "logging/logging.h"
#include "platform/process.h"
#include "updates/fetch.h"
#include "updates/updates.h"

namespace ledgora::updates {
namespace fs = std::filesystem;

namespace {

constexpr const char* kInstallerName = "ledgora-installer.run";
constexpr const char* kAttemptName = "attempt.json";
constexpr const char* kDownloadHint =
    "check your internet connection and try again, or click Download";

struct Attempt {
  std::string from;
  std::string to;
};
// Install writes these two keys by hand, so a renamed key has to change in both places.
constexpr json::Fields kAttempt{
    json::Key("from", &Attempt::from),
    json::Key("to", &Attempt::to),
};
void Read(const json::Json& j, Attempt& v) {
  kAttempt.Read(j, v);
}

std::string manualHint(const std::string& domain) {
  return "click Download and run the installer from " + domain;
}

// The work folder sits in a temporary folder other users can write to: it
// is used only when it is a real folder of ours that nobody else can enter.
bool isPrivateFolder(const fs::path& dir) {
  // lstat does not follow a symbolic link, so a link to a folder fails the S_ISDIR test below.
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return false;
  // The mask 077 covers the group's and others' permissions: mode 0700 passes, 0750 does not.
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// Two lower-case digits a byte, 10 giving 0a. The result is compared as text, so the expected hash
// has to be in lower case too.
std::string hex(const unsigned char* bytes, unsigned n) {
  std::string out;
  for (unsigned i = 0; i < n; ++i) out += fmt::format("{:02x}", bytes[i]);
  return out;
}

// A path that cannot be resolved, such as one that does not exist, comes back as given.
fs::path resolved(const fs::path& p) {
  std::error_code ec;
  auto r = fs::canonical(p, ec);
  return ec ? p : r;
}

// A desktop entry string value as written: \\, \s, \n, \t and \r stand
// for the characters they escape.
std::string unescapeValue(const std::string& raw) {
  std::string out;
  for (size_t i = 0; i < raw.size(); ++i) {
    // A lone backslash at the very end has nothing to escape and is kept.
    if (raw[i] != '\\' || i + 1 == raw.size()) {
      out += raw[i];
      continue;
    }
    // The two strings pair up by position, s with the space, n with the newline and so on. A
    // character not listed stands for itself, which is how a doubled backslash becomes one.
    constexpr std::string_view escaped = "sntr", meant = " \n\t\r";
    char c = raw[++i];
    auto at = escaped.find(c);
    out += at == std::string_view::npos ? c : meant[at];
  }
  return out;
}

// The value of a key in the desktop entry's main group.
std::string desktopEntryValue(const fs::path& file, const std::string& key) {
  std::ifstream in(file);
  std::string line;
  bool mainGroup = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.front() == '[') {
      // Any other group header switches matching off, so the same key in a later group is not
      // taken.
      mainGroup = line == "[Desktop Entry]";
      continue;
    }
    // The key must start the line with = right behind it. The first match wins, and a file that
    // cannot be opened gives empty text.
    if (mainGroup && line.rfind(key + "=", 0) == 0)
      return unescapeValue(line.substr(key.size() + 1));
  }
  return "";
}

}  // namespace

// Gives the recorded install folder only when the running program is that folder's own
// bin/ledgora; another copy, say one started from a build folder, gets an empty path.
fs::path installDirFor(const fs::path& executable, const fs::path& dataHome) {
  auto recorded = desktopEntryValue(dataHome / "applications" / "com.ledgora.Ledgora.desktop",
                                    "X-Ledgora-InstallLocation");
  if (recorded.empty() || !fs::path(recorded).is_absolute()) return {};
  std::error_code ec;
  // canonical fails on a folder that no longer exists, so a stale entry counts as no install.
  auto folder = fs::canonical(recorded, ec);
  if (ec) return {};
  if (resolved(executable) != resolved(folder / "bin" / "ledgora")) return {};
  return folder;
}

fs::path websiteInstallDir() {
  std::error_code ec;
  // On Linux this link names the running program. Once that file has been deleted the kernel adds
  // a suffix to the name, so it no longer matches the installed path and the result is empty.
  auto exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  auto dataDir = datadir::defaultDir();
  if (!dataDir) return {};
  return installDirFor(exe, dataDir->parent_path());
}

fs::path DefaultWorkDir() {
  // The runtime folder is the user's own (0700) by definition; a relative
  // value is invalid and ignored.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && fs::path(runtime).is_absolute()) return fs::path(runtime) / "ledgora-update";
  auto cache = datadir::cacheHome();
  // An empty path means there is nowhere to download to; Install turns it into an error.
  return cache ? *cache / "ledgora-update" : fs::path();
}

ledgora::Status startInstaller(const fs::path& installer, const fs::path& folder, pid_t waitFor) {
  auto text = folder.string();
  if (!folder.is_absolute() || text.find('"') != std::string::npos)
    return Fail("unexpected install folder");
  // Unpacked beside the download, in our own folder: left to itself the
  // installer would unpack in a temporary folder other users can write to.
  return platform::StartDetached(
      {installer.string(), "--quiet", "--target", (installer.parent_path() / "unpacked").string(),
       "--", "--silent", "--relaunch", "--wait-pid=" + std::to_string(waitFor), "--dir=" + text},
      installer.parent_path());
}

// Passes this process's own id, which reaches the installer as the process to wait for.
ledgora::Status launchInstaller(const fs::path& installer, const fs::path& folder) {
  return startInstaller(installer, folder, ::getpid());
}

// Sets installFailed when the version noted by Install is still newer than the one running: a note
// to 2.4.0 read by 2.3.0 means the install did not finish, read by 2.4.0 that it did. A work
// folder that is not private is neither read nor removed.
void Service::readAttempt() {
  if (!isPrivateFolder(workDir)) return;
  std::ifstream in(workDir / kAttemptName);
  std::stringstream text;
  text << in.rdbuf();
  auto parsed = json::Json::parse(text.str(), nullptr, false);
  if (in && !parsed.is_discarded()) {
    if (auto attempt = json::Decode<Attempt>(parsed);
        attempt && isNewer(attempt->to, currentVersion)) {
      logging::Warn("update install did not finish",
                    {{"from", attempt->from}, {"to", attempt->to}, {"running", currentVersion}});
      installFailed = true;
    }
  }
  std::error_code ec;
  // The folder goes whatever the note said, so the same attempt is not reported again at the next
  // read.
  fs::remove_all(workDir, ec);
}

// Hashes and writes the body as it arrives, so the file is not read again for the check. A failure
// can leave a partial file behind, which the caller removes.
ledgora::Status Service::download(const Installer& i, const fs::path& path) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> sha(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!sha || EVP_DigestInit_ex(sha.get(), EVP_sha256(), nullptr) != 1)
    return Fail(
        fmt::format("could not download the update (SHA-256 is unavailable) — {}", kDownloadHint));

  int fd = -1;
  int openErr = 0;
  bool writeFailed = false;
  int64_t received = 0;
  // One byte over the expected size is enough to prove a body too long. For a size of 100 the sink
  // stops at byte 101, however much more the server would send.
  const int64_t cap = i.size + 1;
  auto openFile = [&] {
    // O_NOFOLLOW refuses a symbolic link at the path, O_CLOEXEC keeps the descriptor out of
    // started programs, and the mode makes the file executable because it is run directly.
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0700);
    if (fd < 0) openErr = errno;
    return fd >= 0;
  };
  Request req{.url = i.url,
              .userAgent = "Ledgora/" + currentVersion,
              .caFile = caFile,
              .limit = downloadLimit,
              .stop = &stopping,
              .sink =
                  [&](long status, std::string_view piece) {
                    if (status != 200) return false;
                    // Opened on the first piece of a 200 response, so an error page creates no
                    // file.
                    if (fd < 0 && !openFile()) return false;
                    piece = piece.substr(0, static_cast<size_t>(cap - received));
                    EVP_DigestUpdate(sha.get(), piece.data(), piece.size());
                    // write may take only part of a piece or be interrupted by a signal, so it
                    // repeats until the piece is stored.
                    for (size_t done = 0; done < piece.size();) {
                      auto n = ::write(fd, piece.data() + done, piece.size() - done);
                      if (n < 0 && errno == EINTR) continue;
                      if (n <= 0) {
                        writeFailed = true;
                        return false;
                      }
                      done += static_cast<size_t>(n);
                    }
                    received += static_cast<int64_t>(piece.size());
                    return received < cap;
                  },
              // The manifest vouches for the trusted host only.
              .mayFollow = [this](const std::string& url) { return onTrustedHost(url); }};
  auto got = Get(req);
  auto closeFile = [&] {
    bool ok = fd < 0 || ::close(fd) == 0;
    fd = -1;
    return ok;
  };

  if (!got.setupError.empty()) {
    closeFile();
    return Fail(
        fmt::format("could not download the update ({}) — {}", got.setupError, kDownloadHint));
  }
  if (!got.received) {
    closeFile();
    return Fail(fmt::format("could not download the update — {}", kDownloadHint));
  }
  // Must come before the status test: a refused redirect has a 3xx status and would otherwise be
  // reported as a plain HTTP error.
  if (!got.refusedRedirect.empty()) {
    closeFile();
    logging::Warn("update download redirected to another site",
                  {{"url", i.url}, {"to", got.refusedRedirect}});
    return Fail("the update download was redirected to another site — " + manualHint(trustedHost));
  }
  if (got.status != 200) {
    closeFile();
    return Fail(
        fmt::format("the update download returned HTTP {} — {}", got.status, kDownloadHint));
  }
  // The sink is not called for an empty body, so the file is still unopened here; an openErr means
  // the sink already tried.
  if (fd < 0 && openErr == 0) openFile();  // an empty body
  if (openErr != 0)
    return Fail(fmt::format("could not save the update ({}) — {}", files::ErrnoText(openErr),
                            manualHint(trustedHost)));
  bool closed = closeFile();
  // The transfer is also incomplete when the sink stopped it at the cap. That case is left to the
  // size check below, which reports a mismatch instead of an interruption.
  bool cutShort = !got.complete && received < cap;
  if (writeFailed || !closed || cutShort)
    return Fail(fmt::format("the update download was interrupted — {}", kDownloadHint));

  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned n = 0;
  EVP_DigestFinal_ex(sha.get(), digest, &n);
  if (received != i.size || hex(digest, n) != i.sha256) {
    logging::Warn("update download does not match the manifest",
                  {{"url", i.url},
                   {"size", static_cast<long long>(received)},
                   {"want", static_cast<long long>(i.size)}});
    return Fail(
        "the downloaded update did not match the release — try again in a few minutes, or click "
        "Download");
  }
  return Ok();
}

ledgora::Status Service::Install() {
  {
    std::lock_guard lock(mu);
    if (installing) return Fail("the update is already downloading — wait for it to finish");
    installing = true;
  }
  bool launched = false;
  // Frees the installing flag on every early return. After a launch the flag stays set, so no
  // second install starts while the program is on its way out.
  struct Clear {
    Service* s;
    bool& launched;
    ~Clear() {
      if (launched) return;
      std::lock_guard lock(s->mu);
      s->installing = false;
    }
  } clear{this, launched};

  // Runs with mu released. The installer is then copied under the lock, so a later change to the
  // field cannot affect this download.
  auto status = Check();
  std::optional<Installer> chosen;
  {
    std::lock_guard lock(mu);
    chosen = installer;
  }
  if (!status.canInstall || !chosen)
    return Fail("this update cannot be installed from here — " + manualHint(trustedHost));
  auto folder = installDir();

  if (workDir.empty())
    return Fail("could not make a folder for the update (no home folder) — " +
                manualHint(trustedHost));
  std::error_code ec;
  fs::remove_all(workDir, ec);
  if (ec)
    return Fail(
        fmt::format("could not clear the old update download ({}) — restart Ledgora and try again",
                    ec.message()));
  // Makes only the parents; the work folder itself is left to mkdir, which fails if the name is
  // already taken.
  if (auto parent = files::MakeDirs(workDir.parent_path(), 0700); !parent)
    return Fail(fmt::format("could not make a folder for the update ({}) — {}",
                            parent.error().message, manualHint(trustedHost)));
  // A plain mkdir: a folder that appeared in the meantime is someone else's.
  if (::mkdir(workDir.c_str(), 0700) != 0)
    return Fail(fmt::format("could not make a folder for the update ({}) — {}",
                            files::ErrnoText(errno), manualHint(trustedHost)));
  // The same test readAttempt applies; a folder failing it would have its note ignored later.
  if (!isPrivateFolder(workDir))
    return Fail(fmt::format("could not make a folder for the update ({} is not private) — {}",
                            workDir.string(), manualHint(trustedHost)));

  auto file = workDir / kInstallerName;
  if (auto got = download(*chosen, file); !got) {
    fs::remove(file, ec);
    return got;
  }

  // Written before the launch, so that the record exists even if this process ends right after the
  // installer starts.
  auto attempt = json::Json{{"from", currentVersion}, {"to", status.latest}}.dump();
  auto attemptFile = workDir / kAttemptName;
  if (auto written = files::WriteFile(attemptFile, attempt, 0600); !written)
    return Fail(fmt::format("could not prepare the update ({}) — {}", written.error().message,
                            manualHint(trustedHost)));

  if (auto started = launch(file, folder); !started) {
    // Nothing was started, so the note must go, or readAttempt would report an install that did
    // not finish.
    fs::remove(attemptFile, ec);
    return Fail(fmt::format("could not start the installer ({}) — {}", started.error().message,
                            manualHint(trustedHost)));
  }
  launched = true;
  logging::Info("update installer started",
                {{"from", currentVersion}, {"to", status.latest}, {"dir", folder}});
  if (quit) {
    // Runs apart so that Install can return its result first. Assigning over a thread still
    // joinable would end the program; the installing flag left set keeps a second Install from
    // reaching this.
    quitter = std::thread([this] {
      // Gives the installer a moment to start; a program already shutting
      // down has nothing left to quit.
      auto until = std::chrono::steady_clock::now() + quitDelay;
      // Sleeps in 10 ms steps rather than for the whole delay, so a shutdown is noticed quickly.
      while (!stopping && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (!stopping) quit();
    });
  }
  return Ok();
}

}  // namespace ledgora::updates
