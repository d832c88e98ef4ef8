/*
 * Converts the backup configuration to and from JSON through a single key list; a missing or null
 * key reads back as empty text or zero.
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
    Key("lastVerifiedAt", &Config::lastVerifiedAt),
};

}  // namespace

void to_json(Json& j, const Config& v) { j = kConfig.Write(v); }
void Read(const Json& j, Config& v) { kConfig.Read(j, v); }

}  // namespace ledgora::backup
