/*
 * Splits an absolute URL into scheme, host and port, or refuses it. Parse works from left to
 * right: the scheme ends at the first colon, and after "//" the authority runs to the first slash,
 * question mark or hash. User info is cut off before the port is looked for, since it may hold a
 * colon too. IsWebLink relies on the lower-cased scheme that Parse returns.
 */
#include "base/url.h"

#include "base/text.h"

namespace ledgora::url {
namespace {

bool isAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

bool validHostChar(char c) {
  auto u = static_cast<unsigned char>(c);
  if (u >= 0x80) return true;  // internationalised names
  return isAlpha(c) || isDigit(c) ||
         std::string_view("-._~!$&'()*+,;=%:[]").find(c) != std::string_view::npos;
}

}  // namespace

std::optional<Parts> Parse(std::string_view s) {
  for (char c : s) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return std::nullopt;
  }
  auto colon = s.find(':');
  if (colon == std::string_view::npos || colon == 0 || !isAlpha(s[0])) return std::nullopt;
  for (char c : s.substr(0, colon)) {
    if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  Parts parts{text::ToLowerAscii(s.substr(0, colon)), "", "", ""};
  // Scheme names are case-insensitive; openers match them in lower case.
  parts.text = parts.scheme + std::string(s.substr(colon));
  auto rest = s.substr(colon + 1);
  // A form like "mailto:name" succeeds with host and port empty, so callers that need a host must
  // test for one.
  if (!rest.starts_with("//")) return parts;  // opaque: no host
  rest.remove_prefix(2);
  auto authority = rest.substr(0, rest.find_first_of("/?#"));
  // The last '@' ends the user info: "a@b@host" leaves "host".
  if (auto at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  std::string_view host = authority, port;
  // Colons inside brackets belong to the address: "[::1]:80" gives host "::1" and port "80".
  if (authority.starts_with('[')) {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(1, close - 1);
    auto after = authority.substr(close + 1);
    if (!after.empty() && after[0] != ':') return std::nullopt;
    if (!after.empty()) port = after.substr(1);
  } else if (auto c = authority.rfind(':'); c != std::string_view::npos) {
    host = authority.substr(0, c);
    port = authority.substr(c + 1);
  }
  for (char c : port)
    if (!isDigit(c)) return std::nullopt;
  // The outer brackets are already gone, so one found here is misplaced.
  for (char c : host)
    if (!validHostChar(c) || c == '[' || c == ']') return std::nullopt;
  parts.host = std::string(host);
  parts.port = std::string(port);
  return parts;
}

bool IsWebLink(std::string_view text) {
  auto parts = Parse(text);
  return parts && (parts->scheme == "http" || parts->scheme == "https") && !parts->host.empty();
}

}  // namespace ledgora::url
