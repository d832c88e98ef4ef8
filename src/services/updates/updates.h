#pragma once
// The update check against the release manifest, and the in-app install of
// a verified installer for copies that our own installer put in place.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>

#include <sys/types.h>

#include "base/error.h"
#include "base/json.h"

namespace ledgora::updates {

struct Installer {
  std::string url;
  std::string sha256;
  int64_t size = 0;
};

struct Manifest {
  std::string latest;
  std::string downloadUrl;
  std::string releaseNotesUrl;
  std::string minSupported;
  // The installer for this platform; other platforms' entries are ignored.
  std::optional<Installer> linuxInstaller;
};

struct Status {
  std::string current;
  std::string latest;
  bool updateAvailable = false;
  bool updateRequired = false;
  std::string downloadUrl;
  std::string releaseNotes;
  std::string checkedAt;
  std::string error;  // left out of the JSON when empty
  bool canInstall = false;
  bool installFailed = false;
};

void to_json(json::Json& j, const Installer& v);
void Read(const json::Json& j, Installer& v);
void to_json(json::Json& j, const Manifest& v);
void Read(const json::Json& j, Manifest& v);
void to_json(json::Json& j, const Status& v);
void Read(const json::Json& j, Status& v);
json::Ordered Describe(json::Schema& schema, const Status*);

// The package manager that installed a copy and keeps it up to date; None
// when that is us.
enum class PackageManager { None, Distribution, Flatpak };

// Which one manages this copy: Flatpak inside its sandbox, else the
// distribution's (apt, for the .deb) when the executable lives under /usr.
PackageManager ManagerOf(const std::filesystem::path& executable, bool inFlatpak);
// ManagerOf the running executable.
PackageManager ThisCopy(bool inFlatpak);
// How the start line names it: "flatpak", "package-manager" (a .deb under
// /usr) or "user" (the per-user installer, or a build run in place).
const char* InstalledBy(PackageManager m);

// The build-time defaults: where the manifest is, and the one host an
// installer may come from.
extern const char* const kManifestURL;
extern const char* const kTrustedHost;

inline constexpr int64_t kMaxInstallerSize = 104857600;
inline constexpr size_t kManifestBodyLimit = 65536;

// One version as (major, minor, patch).
std::tuple<int64_t, int64_t, int64_t> splitVersion(const std::string& v);
bool versionIsReal(const std::string& v);
bool isNewer(const std::string& a, const std::string& b);
// The normalised URL when it is https with a host; empty otherwise.
std::string httpsOnly(const std::string& u);

// The folder our installer recorded, when the executable is FOLDER/bin/ledgora
// for exactly that folder (symbolic links resolved); empty otherwise. The
// record is the desktop entry the installer wrote under `dataHome`.
std::filesystem::path installDirFor(const std::filesystem::path& executable,
                                    const std::filesystem::path& dataHome);
// installDirFor for the running program and the user's data home.
std::filesystem::path websiteInstallDir();
// Where updates are downloaded and unpacked: a folder of this user's own,
// $XDG_RUNTIME_DIR or else the cache folder, never one shared with others.
// Empty when neither can be found.
std::filesystem::path DefaultWorkDir();
// Starts the installer silently, told to install into `folder` and to start
// the program again once process `waitFor` has ended; does not wait for it.
// The installer unpacks itself in its own folder, private like the download.
ledgora::Status startInstaller(const std::filesystem::path& installer,
                               const std::filesystem::path& folder, pid_t waitFor);
// startInstaller, waiting for this process.
ledgora::Status launchInstaller(const std::filesystem::path& installer,
                                const std::filesystem::path& folder);

struct Service {
  Service() = default;
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;
  // Waits for a pending quit and stops a check still waiting on the network.
  ~Service();

  std::string currentVersion;
  std::string manifestURL = kManifestURL;
  std::function<bool()> enabled;
  PackageManager packageManager = PackageManager::None;  // not None: updates are left to it
  std::string trustedHost = kTrustedHost;  // host, with ":port" only when URLs name one
  std::string caFile;                      // tests: trust this CA instead of the system's
  std::filesystem::path workDir = DefaultWorkDir();
  std::function<std::filesystem::path()> installDir = websiteInstallDir;
  std::function<ledgora::Status(const std::filesystem::path&, const std::filesystem::path&)>
      launch = launchInstaller;
  std::function<void()> quit;
  std::chrono::milliseconds checkLimit{5000};
  std::chrono::milliseconds downloadLimit{10 * 60 * 1000};
  std::chrono::milliseconds quitDelay{500};

  void ManagedBy(PackageManager by) { packageManager = by; }
  void SetQuit(std::function<void()> fn) { quit = std::move(fn); }

  Status Check();
  Status LastResult();
  ledgora::Status Install();

  // Ends transfers in flight at once; for shutting down.
  void Stop() { stopping = true; }

  // Internals, open to the tests.
  void readAttempt();
  std::optional<Installer> usableInstaller(const std::optional<Installer>& i);
  // An https URL whose host (and port) is the trusted host.
  bool onTrustedHost(const std::string& url) const;
  // Fills in the check's answer from the manifest text as received.
  Status readManifest(std::string_view body, Status s);
  ledgora::Status download(const Installer& i, const std::filesystem::path& path);
  Status setLast(Status s);

  std::mutex mu;
  Status last;
  std::optional<Installer> installer;
  bool installing = false;
  std::once_flag attemptOnce;
  std::atomic<bool> installFailed = false;
  std::atomic<bool> stopping = false;
  std::thread quitter;
};

}  // namespace ledgora::updates
