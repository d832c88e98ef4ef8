#include <iostream>
#include <string>
#include <vector>

#include "app/cli.h"
#include "app/startup.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  auto parsed = ledgora::app::ParseArgs(args, std::cerr);
  if (!parsed.options) return parsed.exitStatus;
  if (auto ran = ledgora::app::Run(*parsed.options); !ran) {
    std::cerr << "ledgora: " << ran.error().message << "\n";
    return 1;
  }
  return 0;
}
