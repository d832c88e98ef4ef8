#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace ledgora::url {

struct Parts {
  std::string scheme;  // lower-cased
  std::string host;    // without user info, brackets or port
  std::string port;    // the digits after the host; empty when none is written
  std::string text;    // the whole URL again, its scheme lower-cased
};

// Splits an absolute URL "scheme://[user@]host[:port][/path][?query][#frag]";
// nothing when it is not one (no scheme, control characters, a bad port,
// a blank or otherwise invalid character in the host).
std::optional<Parts> Parse(std::string_view text);

// An absolute http or https URL with a host.
bool IsWebLink(std::string_view text);

}  // namespace ledgora::url
