// A restore that did not apply at start-up is told in the window, once. The
// reason is kept in a file rather than in memory: the start that tried it
// may have been a `call` without a window, or may end before the page asks.
#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "logging/logging.h"
#include "pendingrestore/internal.h"

namespace ledgora::pendingrestore {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFailureName = ".restore-failure.json";

}  // namespace

void RecordFailure(const fs::path& dataDir, const Failure& failure) {
  nlohmann::ordered_json j{{"source", failure.source},
                           {"reason", failure.reason},
                           {"booksUnchanged", failure.booksUnchanged}};
  if (auto kept = files::ReplaceAtomically(dataDir / kFailureName, j.dump(2), 0600); !kept) {
    logging::Warn("restore: could not keep the failure for the window", {{"err", kept.error()}});
  }
}

Result<std::optional<Failure>> TakeFailure(const fs::path& dataDir) {
  auto path = dataDir / kFailureName;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream bytes;
  bytes << in.rdbuf();
  in.close();
  std::error_code ec;
  fs::remove(path, ec);
  if (ec) return Fail(fmt::format("forget the failed restore: {}", ec.message()));
  files::SyncDir(dataDir);
  auto j = nlohmann::json::parse(bytes.str(), nullptr, false);
  if (!j.is_object()) return std::nullopt;
  return Failure{.source = j.value("source", ""),
                 .reason = j.value("reason", ""),
                 .booksUnchanged = j.value("booksUnchanged", true)};
}

}  // namespace ledgora::pendingrestore
