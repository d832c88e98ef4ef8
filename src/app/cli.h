#pragma once
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace ledgora::app {

// `ledgora call PATH [ARG ...]`: one bridge operation, each ARG one JSON value.
struct CallRequest {
  std::string path;
  std::vector<std::string> args;
};

struct Options {
  std::string dataDir;
  std::optional<CallRequest> call;
  bool showVersion = false;  // print the version and end; packagers and installers ask
  bool automation = false;   // only in test builds: let WebKitWebDriver drive the window
  std::string devServer;     // the origin of a dev server to load the interface from
};

// Either options to run with, or the exit status to end with at once
// (0 after help, 2 after a bad option; the text has gone to `err`).
struct ParsedArgs {
  std::optional<Options> options;
  int exitStatus = 0;
};

ParsedArgs ParseArgs(const std::vector<std::string>& args, std::ostream& err);

// The arguments that ask for the same as `options`, with the data directory
// spelled out: what a second launch hands to the running instance.
std::vector<std::string> ForwardedArgs(const Options& options);

}  // namespace ledgora::app
