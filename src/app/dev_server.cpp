#include "app/dev_server.h"

#include <charconv>

#include <fmt/format.h>

#include "app/development_build.h"
#include "base/text.h"
#include "base/url.h"
#include "logging/logging.h"

namespace ledgora::app {
namespace {

constexpr const char* kExample = "http://127.0.0.1:5173/";

bool isLoopback(const std::string& host) {
  auto lower = text::ToLowerAscii(host);
  return lower == "127.0.0.1" || lower == "::1" || lower == "localhost";
}

bool validPort(const std::string& digits) {
  int port = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  return ec == std::errc{} && end == digits.data() + digits.size() && port >= 1 && port <= 65535;
}

}  // namespace

Result<std::string> DevServerOrigin(std::string_view address) {
  auto refuse = [&](std::string_view why) -> Result<std::string> {
    return Fail(
        fmt::format("--dev-server {}: {} (for example {})", text::Quote(address), why, kExample));
  };
  auto parts = url::Parse(address);
  if (!parts || parts->host.empty()) return refuse("not a web address");
  if (parts->scheme != "http") return refuse("the dev server must be reached over plain http");
  if (!isLoopback(parts->host)) {
    return refuse("the dev server must be on this computer (127.0.0.1, ::1 or localhost)");
  }
  if (parts->port.empty()) return refuse("the address must name the dev server's port");
  if (!validPort(parts->port)) return refuse("the port must be a number from 1 to 65535");
  // Lower case, as the web view spells the page's address.
  auto host = text::ToLowerAscii(parts->host);
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  auto origin = fmt::format("http://{}:{}", host, parts->port);
  // The written form must be the origin itself: user names, paths and
  // queries have no place in it.
  auto written = text::ToLowerAscii(parts->text);
  if (written != origin && written != origin + "/") {
    return refuse("give only the dev server's address, with nothing after the port");
  }
  return origin;
}

std::optional<std::string> DevServerToUse(const std::string& origin) {
  return DevServerToUse(origin, kDevelopmentBuild);
}

std::optional<std::string> DevServerToUse(const std::string& origin, bool honoured) {
  if (origin.empty()) return std::nullopt;
  if (!honoured) {
    // The page from a dev server drives the books through the bridge: only
    // builds made for development may load one.
    logging::Warn("--dev-server ignored — only development builds load the interface from one",
                  {{"origin", origin}});
    return std::nullopt;
  }
  logging::Warn("interface served by the dev server", {{"origin", origin}});
  return origin;
}

}  // namespace ledgora::app
