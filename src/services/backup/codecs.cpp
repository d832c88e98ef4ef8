/*
 * Turns the backup settings into JSON and back through one field table, and a Mark into an
 * archive's zip comment and back, where both functions must use the same two keys or pruning stops
 * recognising its own archives.
 */
#include "backup/backup.h"

namespace ledgora::backup {

using json::Json;
using json::Key;

namespace {

constexpr json::Fields kConfig{
    Key("folder", &Config::folder),
    Key("schedule", &Config::schedule),
    Key("retainCount", &Config::retainCount),
    Key("lastRunAt", &Config::lastRunAt),
    Key("lastVerifiedAt", &Config::lastVerifiedAt)
        .Note("When the newest backup was last read back and checked; empty when none was."),
};

}  // namespace

LEDGORA_JSON_RECORD(Config, kConfig, "BackupConfig")

std::string EncodeMark(const Mark& mark) {
  return Json{{"dataFolder", mark.dataFolder}, {"createdAt", mark.createdAt}}.dump();
}

std::optional<Mark> DecodeMark(std::string_view text) {
  // With exceptions off, text that isn't JSON, such as an empty comment, gives a discarded value;
  // that is no object, so the caller gets nullopt.
  auto j = Json::parse(text, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  auto folder = j.find("dataFolder");
  auto created = j.find("createdAt");
  if (folder == j.end() || !folder->is_string() || created == j.end() || !created->is_string())
    return std::nullopt;
  return Mark{folder->get<std::string>(), created->get<std::string>()};
}

}  // namespace ledgora::backup
