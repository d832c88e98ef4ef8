// A call from the page: the input names an operation on its first line and
// carries the argument text, of any shape, after it. Every answer is a
// result or an error a person can read.
//
// Left out: the three sends, which go to whatever mail server a fuzzed
// configuration names, and BackupNow, which writes an archive into whatever
// folder a fuzzed configuration names. Dialogs, links and the startup
// settings refuse (the headless desktop); the update check goes to a closed
// local port.
#include <memory>
#include <set>

#include "fuzz_support.h"
#include "require.h"
#include "support/headless_books.h"

namespace {

const std::set<std::string> kLeftOut{"email.Service.TestSend", "email.Service.SendInvoice",
                                     "email.Service.SendStatement", "backup.Service.BackupNow"};

// The books grow with every call; start afresh now and then so that lists
// stay quick.
constexpr int kCallsPerBooks = 2000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ledgora;
  static std::unique_ptr<testing::HeadlessBooks> books;
  static int calls = 0;
  if (!books || ++calls % kCallsPerBooks == 0) {
    books.reset();
    auto dir = fuzz::ScratchDir() / "books";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    books = std::make_unique<testing::HeadlessBooks>(dir);
  }
  auto input = fuzz::AsText(data, size);
  auto newline = input.find('\n');
  if (newline == std::string_view::npos) return 0;
  std::string path(input.substr(0, newline));
  if (kLeftOut.count(path)) return 0;
  auto answer = app::AnswerPageCall(books->table, path, std::string(input.substr(newline + 1)));
  if (!answer) FUZZ_REQUIRE(!answer.error().message.empty());
  return 0;
}
