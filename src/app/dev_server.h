#pragma once
// Serving the interface from a running Vite dev server instead of the copy
// compiled in, so a change to the interface shows without a C++ rebuild.
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace ledgora::app {

// The origin ("http://127.0.0.1:5173") of a dev server's address, which must
// be plain http on a loopback host with a port, and nothing after it but "/".
// Anything else is refused: the page it serves gets the bridge to the books.
Result<std::string> DevServerOrigin(std::string_view address);

// The origin to load the interface from for `--dev-server ORIGIN` (empty:
// not given). Only builds with the tests or window automation honour it; a
// build for users logs that it ignored it and serves its own copy.
std::optional<std::string> DevServerToUse(const std::string& origin);

// The same, given whether this build may serve from a dev server.
std::optional<std::string> DevServerToUse(const std::string& origin, bool honoured);

}  // namespace ledgora::app
