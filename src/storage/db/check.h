#pragma once
#include <filesystem>

#include "base/error.h"

namespace ledgora::db {

// The newest schema version this program knows how to open.
int KnownSchemaVersion();

enum class Reading {
  Plain,
  // Through a memory map: several times faster over a large file, but a file
  // shortened while it is read would kill the process, so only for copies of
  // our own that nothing else can touch.
  Mapped,
};

// Fails unless the file is an intact database of this program, at a schema
// version it can open (older ones are migrated at open). The file is only
// read: no lock, journal or companion file is created beside it.
Status CheckRestorable(const std::filesystem::path& path, Reading reading = Reading::Plain);

}  // namespace ledgora::db
