/*
 * Runs one launch from command line to exit status. It parses the arguments, settles the data
 * folder, tries to hand the launch to an instance already running on that folder, and starts the
 * application only when there is none. Failures to resolve the folder or to run are printed to
 * standard error and give status 1.
 */
#include <iostream>
#include <string>
#include <vector>

#include "app/cli.h"
#include "app/instance.h"
#include "app/startup.h"
#include "datadir/datadir.h"
#include "pendingrestore/pendingrestore.h"
#include "window/shell.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  auto parsed = ledgora::app::ParseArgs(args, std::cerr);
  if (!parsed.options) return parsed.exitStatus;
  auto options = *parsed.options;
  if (options.showVersion) {
    std::cout << "ledgora " << LEDGORA_VERSION << "\n";
    return 0;
  }

  // The folder decides which running instance, if any, this launch joins.
  auto dataDir = ledgora::datadir::Resolve(options.dataDir);
  if (!dataDir) {
    std::cerr << "ledgora: resolve data dir: " << dataDir.error().message << "\n";
    return 1;
  }
  // Written back so that the forwarded arguments and Run use the very folder the instance id is
  // made from.
  options.dataDir = dataDir->string();
  auto shell = ledgora::platform::Shell::Create(ledgora::app::InstanceId(*dataDir));
  bool call = options.call.has_value();
  if (auto status = shell->ForwardToRunningInstance(ledgora::app::ForwardedArgs(options), call)) {
    if (!call && !options.devServer.empty()) {
      std::cerr << "ledgora: a Ledgora already running on " << options.dataDir
                << " was brought forward and keeps its interface; quit it to load "
                << options.devServer << "\n";
    }
    return *status;
  }

  ledgora::app::StartupHooks hooks;
  // A borrowed pointer: main owns the shell, which outlives Run.
  hooks.shell = shell.get();
  hooks.applyPendingRestore = [](const std::filesystem::path& dir) {
    return ledgora::pendingrestore::ApplyIfPending(dir);
  };
  if (auto ran = ledgora::app::Run(options, hooks); !ran) {
    std::cerr << "ledgora: " << ran.error().message << "\n";
    return 1;
  }
  return 0;
}
