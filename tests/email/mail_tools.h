#pragma once
// A real SMTP server (Python's aiosmtpd) run by the tests, and Python's
// e-mail parser as the independent reader of what we build.
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/script_server.h"
#include "support/temp_dir.h"

namespace ledgora::testing {

using nlohmann::json;

// What Python's parser makes of a raw message (see mail_parse.py).
json ParseMessage(const std::string& raw);

class SmtpServer {
 public:
  SmtpServer(const std::string& user, const std::string& password);

  // "starttls", "tls", "plaincram", "plainbasic", "noauth", "wrongname", "silent".
  int Port(const std::string& flavour) const;
  std::string CaFile() const;

  // Every accepted message in arrival order, each as the server recorded it
  // ("parsed" holds the parser's view, "raw" the base64 of the bytes).
  std::vector<json> Messages() const;
  // Every connection ({"kind": "connect"}) and AUTH attempt ({"kind":
  // "auth", "mechanism", "tls", "login", "success"}) the server saw.
  std::vector<json> Events() const;
  std::vector<json> Events(const std::string& kind) const;
  // Forgets what was received so far.
  void Clear();

 private:
  ledgora::testing::ScriptServer server_;
  json ports_;
};

std::string Base64Decode(const std::string& text);

}  // namespace ledgora::testing
