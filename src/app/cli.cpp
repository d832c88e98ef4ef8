/*
 * Reads the command line into Options and writes Options back as arguments for another instance.
 * Parsing takes options up to the first word that is not one, then looks for "call" there and
 * hands over the rest unread. Help and errors give no options, only an exit status. A value option
 * given twice keeps the last value.
 */
#include "app/cli.h"

#include <ostream>

#include "app/dev_server.h"

namespace ledgora::app {
namespace {

void usage(std::ostream& err) {
  err << "Usage of ledgora:\n"
         "  -data-dir string\n"
         "    \tpath to the Ledgora data directory (default: per-user OS app data)\n"
#ifdef LEDGORA_DEVELOPMENT_BUILD
         "  -dev-server string\n"
         "    \tload the interface from a Vite dev server on this computer, such as\n"
         "    \thttp://127.0.0.1:5173/ (development builds only)\n"
#endif
         "  -version\n"
         "    \tprint the version and exit\n"
         "\n"
         "  ledgora [-data-dir D] call PATH [ARG ...]\n"
         "    \truns one operation (such as settings.Service.GetCompany) with each ARG as one\n"
         "    \tJSON value and prints its JSON result\n";
}

ParsedArgs fail(std::ostream& err, const std::string& message) {
  err << message << "\n";
  usage(err);
  return {std::nullopt, 2};
}

}  // namespace

ParsedArgs ParseArgs(const std::vector<std::string>& args, std::ostream& err) {
  Options options;
  size_t i = 0;
  for (; i < args.size(); ++i) {
    const auto& arg = args[i];
    // An empty argument or a lone "-" also ends the options.
    if (arg.size() < 2 || arg[0] != '-') break;  // first non-option ends the options
    if (arg == "--") {
      ++i;
      break;
    }
    // One dash or two mean the same: "-version" and "--version" both give "version". A third dash
    // is refused below.
    std::string name = arg.substr(arg[1] == '-' ? 2 : 1);
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      return fail(err, "bad flag syntax: " + arg);
    }
    std::optional<std::string> value;
    // Only the first "=" splits, so "--data-dir=/a=b" gives the value "/a=b". "--data-dir=" gives
    // an empty value, which still counts as given.
    if (auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
    }
    if (name == "h" || name == "help") {
      usage(err);
      return {std::nullopt, 0};
    }
    // With a value, as in "-version=1", this does not match and the flag is refused as not
    // defined.
    if (name == "version" && !value) {
      options.showVersion = true;
      continue;
    }
#ifdef LEDGORA_AUTOMATION
    if (name == "automation") {
      options.automation = true;
      continue;
    }
#endif
    if (name != "data-dir" && name != "dev-server") {
      return fail(err, "flag provided but not defined: -" + name);
    }
    if (!value) {
      if (i + 1 >= args.size()) return fail(err, "flag needs an argument: -" + name);
      // The next argument is taken whatever it looks like, even when it starts with "-", and the
      // loop then steps past it.
      value = args[++i];
    }
    if (name == "data-dir") {
      options.dataDir = *value;
      continue;
    }
    // Only "dev-server" gets this far. The checked origin is stored, not the text as typed.
    auto origin = DevServerOrigin(*value);
    if (!origin) return fail(err, origin.error().message);
    options.devServer = *origin;
  }
  if (i < args.size() && args[i] == "call") {
    if (i + 1 >= args.size()) return fail(err, "call needs an operation path");
    // The two skipped words are "call" and the path. With nothing after the path, the range is
    // empty and so is the argument list.
    options.call = CallRequest{args[i + 1], {args.begin() + static_cast<long>(i) + 2, args.end()}};
  }
  return {options, 0};
}

// The path and each argument stay separate strings, so ParseArgs reads them back unchanged,
// without any quoting.
std::vector<std::string> ForwardedArgs(const Options& options) {
  // The "=" form keeps a folder whose name starts with "-" one value.
  std::vector<std::string> out{"--data-dir=" + options.dataDir};
  if (options.call) {
    out.push_back("call");
    out.push_back(options.call->path);
    out.insert(out.end(), options.call->args.begin(), options.call->args.end());
  }
  return out;
}

}  // namespace ledgora::app
