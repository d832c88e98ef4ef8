/*
 * Works out the user's data and cache folders. Resolve prefers its argument, then
 * LEDGORA_DATA_DIR, then defaultDir, and creates the folder it picks. defaultDir and cacheHome
 * only compute a path, from an XDG variable or else from homeDir.
 */
#include "datadir/datadir.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "base/text.h"
#include "files/files.h"

namespace ledgora::datadir {
namespace {

namespace fs = std::filesystem;

std::string errnoText(int err) {
  return std::generic_category().message(err);
}

// Unset and empty look the same to callers, which treat both as no choice made.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Lexically normal, without a trailing separator.
fs::path clean(const fs::path& p) {
  fs::path out = p.lexically_normal();
  // "/data/x/" ends in an empty filename, so its parent "/data/x" is taken. "/" has no filename
  // either but must stay as it is.
  if (!out.has_filename() && out != out.root_path()) out = out.parent_path();
  return out;
}

// $HOME when it is an absolute path, else the user's passwd entry.
Result<fs::path> homeDir() {
  std::string home = env("HOME");
  if (!home.empty() && fs::path(home).is_absolute()) return fs::path(home);

  uid_t uid = ::getuid();
  long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // The size is only a hint, and sysconf may answer -1; the loop below doubles the buffer while
  // the entry does not fit.
  std::vector<char> buf(hint > 0 ? static_cast<size_t>(hint) : 4096);
  struct passwd pw;
  struct passwd* found = nullptr;
  int err;
  while ((err = ::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found)) == ERANGE)
    buf.resize(buf.size() * 2);
  if (err != 0) return Fail(fmt::format("look up user {}: {}", uid, errnoText(err)));
  // A missing user is not an error to getpwuid_r: it returns 0 and leaves found null.
  if (!found || !pw.pw_dir || pw.pw_dir[0] != '/')
    return Fail(fmt::format("$HOME is not set and user {} has no home directory", uid));
  // pw_dir points into buf, so it is copied into a path before buf goes away.
  return fs::path(pw.pw_dir);
}

// An XDG base folder: the variable's value, else `underHome` in the home
// folder. A relative value is invalid and must be ignored.
Result<fs::path> xdgBase(const char* variable, const fs::path& underHome) {
  fs::path base = env(variable);
  if (base.empty() || !base.is_absolute())
    base = TRY_WRAP(homeDir(), "resolve home dir") / underHome;
  return base;
}

}  // namespace

Result<fs::path> defaultDir() {
  return clean(TRY(xdgBase("XDG_DATA_HOME", ".local/share")) / "Ledgora");
}

Result<fs::path> cacheHome() {
  return clean(TRY(xdgBase("XDG_CACHE_HOME", ".cache")));
}

Result<fs::path> Resolve(const std::string& override) {
  std::string chosen = override.empty() ? env("LEDGORA_DATA_DIR") : override;
  fs::path dir;
  if (!chosen.empty()) {
    std::error_code ec;
    // A relative choice is taken from the current directory.
    fs::path abs = fs::absolute(chosen, ec);
    if (ec) return Fail("resolve override path: " + ec.message());
    dir = clean(abs);
  } else {
    dir = TRY(defaultDir());
  }
  // An existing folder keeps its mode; 0700 goes to the ones created here.
  if (auto made = files::MakeDirs(dir, 0700); !made)
    return Fail(
        fmt::format("create data dir {}: {}", text::Quote(dir.string()), made.error().message));
  return dir;
}

}  // namespace ledgora::datadir
