#include <iostream>
#include <string>
#include <vector>

#include "app/cli.h"
#include "app/startup.h"
#include "platform/shell.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  auto parsed = ledgora::app::ParseArgs(args, std::cerr);
  if (!parsed.options) return parsed.exitStatus;

  // One instance per session: a second launch hands its arguments over.
  auto shell = ledgora::platform::Shell::Create("com.ledgora.Ledgora");
  bool call = parsed.options->call.has_value();
  if (auto status = shell->ForwardToRunningInstance(argc, argv, call)) return *status;

  ledgora::app::StartupHooks hooks;
  hooks.shell = shell.get();
  if (auto ran = ledgora::app::Run(*parsed.options, hooks); !ran) {
    std::cerr << "ledgora: " << ran.error().message << "\n";
    return 1;
  }
  return 0;
}
