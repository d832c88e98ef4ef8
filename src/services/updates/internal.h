#pragma once
#include <optional>
#include <string>

namespace ledgora::updates {

struct ParsedUrl {
  std::string scheme;      // lower-cased
  std::string host;        // lower-cased
  std::string port;        // empty unless the URL names one
  std::string normalised;  // the whole URL in libcurl's normal form
};

std::optional<ParsedUrl> parseUrl(const std::string& text);

}  // namespace ledgora::updates
