/*
 * Checks for updates by fetching a release manifest, comparing its versions with the running one
 * and deciding whether this copy may install the new release itself. Check does the work: it ends
 * early when a package manager owns the copy or checks are switched off, and otherwise passes the
 * fetched body to readManifest. URLs from the manifest are kept only in the form parseUrl gives
 * back, and versions are compared as number triples from splitVersion. Each outcome, failures
 * included, passes through setLast, so LastResult can answer without the network. The last status
 * and the accepted installer are shared under mu.
 */
#include "updates/updates.h"

#include <curl/curl.h>

#include <cctype>
#include <ctime>
#include <memory>

#include <fmt/format.h>

#include "base/text.h"
#include "updates/fetch.h"
#include "updates/internal.h"

namespace ledgora::updates {

const char* const kManifestURL = LEDGORA_UPDATE_MANIFEST_URL;
const char* const kTrustedHost = LEDGORA_TRUSTED_HOST;

// One table serves both directions, so the keys written and the keys read cannot drift apart.
constexpr json::Fields kInstaller{
    json::Key("url", &Installer::url),
    json::Key("sha256", &Installer::sha256),
    json::Key("size", &Installer::size),
};
void to_json(json::Json& j, const Installer& v) {
  j = kInstaller.Write(v);
}
void Read(const json::Json& j, Installer& v) {
  kInstaller.Read(j, v);
}

constexpr json::Fields kManifest{
    json::Key("latest", &Manifest::latest),
    json::Key("downloadUrl", &Manifest::downloadUrl),
    json::Key("releaseNotesUrl", &Manifest::releaseNotesUrl),
    json::Key("minSupported", &Manifest::minSupported),
    json::Key("linuxInstaller", &Manifest::linuxInstaller).OmittedWhenAbsent(),
};
void to_json(json::Json& j, const Manifest& v) {
  j = kManifest.Write(v);
}
void Read(const json::Json& j, Manifest& v) {
  kManifest.Read(j, v);
}

constexpr json::Fields kStatus{
    json::Key("current", &Status::current),
    json::Key("latest", &Status::latest),
    json::Key("updateAvailable", &Status::updateAvailable),
    json::Key("updateRequired", &Status::updateRequired),
    json::Key("downloadUrl", &Status::downloadUrl),
    json::Key("releaseNotes", &Status::releaseNotes),
    json::Key("checkedAt", &Status::checkedAt),
    json::Key("error", &Status::error).OmittedWhenEmpty(),
    json::Key("canInstall", &Status::canInstall),
    json::Key("installFailed", &Status::installFailed),
};
LEDGORA_JSON_RECORD(Status, kStatus, "UpdateStatus")

PackageManager ManagerOf(const std::filesystem::path& executable, bool inFlatpak) {
  // The sandbox flag is tested first, so inside Flatpak the path plays no part.
  if (inFlatpak) return PackageManager::Flatpak;
  // Normalising resolves ".." by text alone, so "/usr/../opt/x" counts as "/opt/x". The slash that
  // ends "/usr/" keeps a folder such as "/usrdata" from matching.
  auto text = executable.lexically_normal().string();
  return text.rfind("/usr/", 0) == 0 ? PackageManager::Distribution : PackageManager::None;
}

PackageManager ThisCopy(bool inFlatpak) {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // An unreadable link gives an empty path, which ManagerOf takes as None unless inFlatpak is set.
  return ManagerOf(ec ? std::filesystem::path() : exe, inFlatpak);
}

const char* InstalledBy(PackageManager m) {
  switch (m) {
    case PackageManager::Flatpak:
      return "flatpak";
    case PackageManager::Distribution:
      return "package-manager";
    case PackageManager::None:
      break;
  }
  return "user";
}

namespace {

// The leading run of digits, 0 when there is none; absurdly long runs
// saturate rather than overflow.
int64_t leadingNumber(std::string_view part) {
  int64_t n = 0;
  for (char c : part) {
    if (!std::isdigit(static_cast<unsigned char>(c))) break;
    // The limit leaves room for one more digit of up to 9. Once n is INT64_MAX it stays above the
    // limit, so further digits leave it there.
    n = n > (INT64_MAX - 9) / 10 ? INT64_MAX : n * 10 + (c - '0');
  }
  return n;
}

std::string nowUtc() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  // gmtime_r fills the local tm; gmtime would share one static buffer between threads.
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

std::string leftToPackageManager(PackageManager m) {
  return m == PackageManager::Flatpak ? "updates for this copy come from your software centre"
                                      : "updates for this copy come from your package manager";
}

}  // namespace

std::optional<ParsedUrl> parseUrl(const std::string& text) {
  // The handle is freed on every return path by the deleter.
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), curl_url_cleanup);
  if (!u) return std::nullopt;
  auto trimmed = text::TrimCopy(text);
  // libcurl would read "https:///x" as the host "x"; it names no host.
  auto authority = trimmed.find("://");
  if (authority == std::string::npos || trimmed.compare(authority + 3, 1, "/") == 0)
    return std::nullopt;
  if (curl_url_set(u.get(), CURLUPART_URL, trimmed.c_str(), 0) != CURLUE_OK) return std::nullopt;
  auto part = [&](CURLUPart which) -> std::optional<std::string> {
    char* got = nullptr;
    // A part the URL lacks is an error code from libcurl, which becomes nullopt here. The string
    // libcurl hands out is ours, so it is copied and then released with curl_free.
    if (curl_url_get(u.get(), which, &got, 0) != CURLUE_OK || !got) return std::nullopt;
    std::string s = got;
    curl_free(got);
    return s;
  };
  ParsedUrl out;
  auto scheme = part(CURLUPART_SCHEME);
  auto host = part(CURLUPART_HOST);
  auto whole = part(CURLUPART_URL);
  if (!scheme || !host || host->empty() || !whole) return std::nullopt;
  out.scheme = text::ToLowerAscii(*scheme);
  out.host = text::ToLowerAscii(*host);
  out.port = part(CURLUPART_PORT).value_or("");  // only when the URL names one
  out.normalised = *whole;
  return out;
}

std::tuple<int64_t, int64_t, int64_t> splitVersion(const std::string& v) {
  std::string_view s = text::Trim(v);
  if (!s.empty() && s.front() == 'v') s.remove_prefix(1);
  int64_t parts[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    auto dot = i < 2 ? s.find('.') : std::string_view::npos;
    parts[i] = leadingNumber(s.substr(0, dot));
    if (dot == std::string_view::npos) break;
    s.remove_prefix(dot + 1);
  }
  return {parts[0], parts[1], parts[2]};
}

bool versionIsReal(const std::string& v) {
  // Text without a usable number, such as "dev" or an empty string, splits to all zeros and so
  // counts as no version.
  return splitVersion(v) != std::tuple<int64_t, int64_t, int64_t>{0, 0, 0};
}

bool isNewer(const std::string& a, const std::string& b) {
  // Tuples compare number by number from the left, so 1.10.0 is newer than 1.9.9, which a text
  // comparison would get wrong.
  return versionIsReal(a) && splitVersion(a) > splitVersion(b);
}

std::string httpsOnly(const std::string& u) {
  auto parsed = parseUrl(u);
  if (!parsed || parsed->scheme != "https") return "";
  return parsed->normalised;
}

Service::~Service() {
  Stop();
  // Destroying a std::thread that is still joinable ends the program, so it must be joined first.
  if (quitter.joinable()) quitter.join();
}

Status Service::setLast(Status s) {
  std::lock_guard lock(mu);
  last = s;
  return s;
}

Status Service::LastResult() {
  std::lock_guard lock(mu);
  // Check stamps checkedAt before anything can fail, so an empty one means no result has been
  // stored yet. The reply then carries just the current version.
  if (!last.checkedAt.empty()) return last;
  Status s;
  s.current = currentVersion;
  return s;
}

std::optional<Installer> Service::usableInstaller(const std::optional<Installer>& i) {
  if (!i || installDir().empty() || !onTrustedHost(i->url)) return std::nullopt;
  auto digest = text::ToLowerAscii(text::Trim(i->sha256));
  if (digest.size() != 64 || digest.find_first_not_of("0123456789abcdef") != std::string::npos)
    return std::nullopt;
  if (i->size < 1 || i->size > kMaxInstallerSize) return std::nullopt;
  // The result is rebuilt from the checked values: the URL in normal form and the digest trimmed
  // and lower-cased, so later code need not clean them again.
  return Installer{httpsOnly(i->url), digest, i->size};
}

bool Service::onTrustedHost(const std::string& url) const {
  auto parsed = parseUrl(url);
  if (!parsed || parsed->scheme != "https") return false;
  // The authority must match as a whole: production names no port, so a
  // URL with one never passes there.
  auto authority = parsed->port.empty() ? parsed->host : parsed->host + ":" + parsed->port;
  return authority == text::ToLowerAscii(trustedHost);
}

Status Service::Check() {
  Status s;
  s.current = currentVersion;
  s.checkedAt = nowUtc();
  // Threads that call Check together wait here until the one readAttempt has returned, so
  // installFailed is read after it.
  std::call_once(attemptOnce, [this] { readAttempt(); });
  s.installFailed = installFailed;

  if (packageManager != PackageManager::None) {
    s.error = leftToPackageManager(packageManager);
    return setLast(s);
  }
  if (enabled && !enabled()) {
    s.error = "update check is disabled in Settings";
    return setLast(s);
  }

  std::string body;
  Request req{.url = manifestURL,
              .userAgent = "Ledgora/" + currentVersion,
              .caFile = caFile,
              .limit = checkLimit,
              .stop = &stopping,
              .sink = [&body](long, std::string_view piece) {
                // body never grows past the limit, so this unsigned subtraction cannot wrap. With
                // 65000 bytes held, room is 536: a 1000-byte piece adds 536 and the sink returns
                // false.
                auto room = kManifestBodyLimit - body.size();
                body.append(piece.substr(0, room));
                return piece.size() < room;
              }};
  auto got = Get(req);
  if (!got.setupError.empty()) {
    s.error = got.setupError;
    return setLast(s);
  }
  if (!got.received) {
    s.error = "could not reach update server";
    return setLast(s);
  }
  if (got.status != 200) {
    s.error = fmt::format("manifest returned HTTP {}", got.status);
    return setLast(s);
  }
  return readManifest(body, s);
}

Status Service::readManifest(std::string_view body, Status s) {
  // With exceptions turned off, bad JSON comes back as a discarded value. It is turned into a
  // failed Result so that bad syntax and a failed decode share one error below.
  auto parsed = json::Json::parse(body, nullptr, false);
  auto manifest =
      parsed.is_discarded() ? Result<Manifest>(Fail("")) : json::Decode<Manifest>(parsed);
  if (!manifest) {
    s.error = "manifest not valid JSON";
    return setLast(s);
  }

  s.latest = manifest->latest;
  // With 1.2.0 running, a latest of 1.4.0 makes an update available, and a minSupported of 1.3.0
  // makes it required too. A running version with no real number is never offered one.
  s.updateAvailable = versionIsReal(currentVersion) && isNewer(manifest->latest, currentVersion);
  s.updateRequired = s.updateAvailable && !manifest->minSupported.empty() &&
                     isNewer(manifest->minSupported, currentVersion);
  s.downloadUrl = httpsOnly(manifest->downloadUrl);
  s.releaseNotes = httpsOnly(manifest->releaseNotesUrl);
  auto usable = usableInstaller(manifest->linuxInstaller);
  s.canInstall = s.updateAvailable && usable && !installFailed;
  {
    // The lock must end with this block: setLast takes mu itself, and std::mutex cannot be locked
    // twice by one thread.
    std::lock_guard lock(mu);
    installer = s.canInstall ? usable : std::nullopt;
  }
  return setLast(s);
}

}  // namespace ledgora::updates
