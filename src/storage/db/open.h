#pragma once
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/embedded.h"
#include "db/db.h"

namespace ledgora::db {

struct Migration {
  int version = 0;
  std::string name;
  std::string body;
};

// Opens <dataDir>/ledgora.db with the connection settings and brings the
// schema up to date.
Result<std::shared_ptr<Db>> Open(const std::filesystem::path& dataDir);

// The connection text: the path, "?", and the pragmas every connection gets.
Result<std::string> buildDSN(const std::string& path);

Status runMigrations(Db& db);
Status runMigrations(Db& db, std::span<const EmbeddedFile> files);
Result<std::vector<Migration>> loadMigrationFiles(std::span<const EmbeddedFile> files);
Result<int> currentVersion(Conn& conn);
Status applyMigration(Db& db, int version, const std::string& name, const std::string& body);

std::span<const EmbeddedFile> embeddedMigrations();

}  // namespace ledgora::db
