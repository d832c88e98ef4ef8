// ledgora-contract write|check DIR: the interface's contract with the
// backend (its schema and TypeScript types), made from the operation table
// the window serves, written to DIR or compared with what DIR holds.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "app/call.h"
#include "app/clock.h"
#include "app/operations.h"
#include "app/services.h"
#include "bridge/contract.h"
#include "db/open.h"
#include "loginitem/loginitem.h"

namespace {

using namespace ledgora;

constexpr const char* kRefresh = "cmake --build build --target contract";

// The table is built over books in a folder of its own, as `ledgora call`
// builds it; only its descriptions are read.
Result<json::Ordered> contractOfTheTable() {
  // mkdtemp overwrites the trailing XXXXXX in place, so this has to be a writable string;
  // afterwards it holds the name of the real folder.
  std::string pattern =
      (std::filesystem::temp_directory_path() / "ledgora-contract-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return Fail("make a folder for the books: " + pattern);
  std::filesystem::path dir = pattern;
  // Declared ahead of the database and services, so it is destroyed after them and the folder goes
  // last, also when a TRY below returns early.
  struct Cleanup {
    std::filesystem::path dir;
    ~Cleanup() {
      std::error_code ignored;
      std::filesystem::remove_all(dir, ignored);
    }
  } cleanup{dir};
  auto db = TRY_WRAP(db::Open(dir), "open database");
  auto services = app::Services::Build(db, dir, app::SystemClock());
  app::HeadlessDesktop desktop;
  loginitem::Service loginItems;
  loginItems.autostartDir = dir / "autostart";
  app::App window{dir,
                  LEDGORA_VERSION,
                  dir / "ledgora.log",
                  false,
                  &desktop,
                  &services->invoices,
                  &services->statements,
                  {},
                  &loginItems,
                  false};
  // Kept as a Result instead of being unwrapped with TRY, so the database is closed below even
  // when the contract could not be made.
  auto contract = app::BuildOperations(window, *services).Contract();
  db->Close();
  return contract;
}

// Pairs each file name with its full expected text. Both texts come from one contract, so the
// schema and the types cannot describe different tables.
Result<std::vector<std::pair<std::string, std::string>>> contractFiles() {
  auto contract = TRY(contractOfTheTable());
  auto types = TRY(bridge::TypeScriptOf(contract));
  return std::vector<std::pair<std::string, std::string>>{
      {"bridge.schema.json", bridge::SchemaText(contract)},
      {"bridge.contract.ts", std::move(types)},
  };
}

// A file that cannot be opened reads as empty text. The generated texts are never empty, so check
// reports a missing file as a mismatch. Binary mode keeps the comparison byte for byte.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

int usage() {
  std::cerr << "Usage: ledgora-contract write|check DIR\n"
               "  write  writes the interface's contract files into DIR\n"
               "  check  fails when DIR's contract files differ from the operation table\n";
  // Status 2 marks a wrong command line, apart from 1 for a failed write, a mismatch or a contract
  // that could not be made.
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return usage();
  std::string mode = argv[1];
  std::filesystem::path dir = argv[2];
  if (mode != "write" && mode != "check") return usage();
  auto files = contractFiles();
  if (!files) {
    std::cerr << "ledgora-contract: " << files.error().message << "\n";
    return 1;
  }
  // Collected over the loop instead of returned at once, so one run names each file that fails.
  int status = 0;
  for (const auto& [name, text] : *files) {
    auto path = dir / name;
    if (mode == "write") {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << text;
      // Flushing brings buffered write errors out here; a stream that never opened fails this test
      // too.
      if (!out.flush()) {
        std::cerr << "ledgora-contract: could not write " << path.string() << "\n";
        status = 1;
      }
    } else if (readFile(path) != text) {
      std::cerr << path.string() << " does not match the operation table — run `" << kRefresh
                << "` and commit the files it writes\n";
      status = 1;
    }
  }
  return status;
}
