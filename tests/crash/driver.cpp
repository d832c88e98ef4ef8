// The program's start-up without a window, serving bridge operations read
// from standard input, so a test can kill it part-way through a stream of
// changes without paying a start-up for each one.
//
//   ledgora_crash_driver DATA_DIR
//
// Each input line is "ID<TAB>PATH<TAB>ARGS", ARGS a JSON array. Each answer
// is one line, written once the operation has returned (so "ok" means the
// change is committed): "ok<TAB>ID<TAB>RESULT" or "err<TAB>ID<TAB>MESSAGE".
#include <iostream>
#include <string>

#include "app/call.h"
#include "app/startup.h"
#include "pendingrestore/pendingrestore.h"

namespace {

using namespace ledgora;

// Answers stay one line each whatever the message holds.
std::string oneLine(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  return text;
}

std::string answer(const bridge::Table& table, const std::string& line) {
  auto firstTab = line.find('\t');
  auto secondTab = firstTab == std::string::npos ? firstTab : line.find('\t', firstTab + 1);
  if (secondTab == std::string::npos) return "err\t?\tbad request line: " + oneLine(line);
  auto id = line.substr(0, firstTab);
  auto path = line.substr(firstTab + 1, secondTab - firstTab - 1);
  auto result = app::AnswerPageCall(table, path, line.substr(secondTab + 1));
  if (!result) return "err\t" + id + "\t" + oneLine(result.error().message);
  return "ok\t" + id + "\t" + *result;
}

Status serve(const bridge::Table& table) {
  std::cout << "ready" << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) std::cout << answer(table, line) << std::endl;
  return Ok();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: ledgora_crash_driver DATA_DIR\n";
    return 2;
  }
  app::Options options;
  options.dataDir = argv[1];
  app::StartupHooks hooks;
  hooks.applyPendingRestore = [](const std::filesystem::path& dir) {
    return pendingrestore::ApplyIfPending(dir);
  };
  hooks.serve = serve;
  if (auto ran = app::Run(options, hooks); !ran) {
    std::cerr << "ledgora_crash_driver: " << ran.error().message << "\n";
    return 1;
  }
  return 0;
}
