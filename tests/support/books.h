#pragma once
// Data directories with recognisable books, for tests that must tell old
// data from restored data after a failure or a kill.
#include <filesystem>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "db/open.h"

namespace ledgora::testing {

// Adds `count` customers named "<tag> <n>", each with `padding` bytes of
// notes so the file can be made large.
inline void MakeBooks(const std::filesystem::path& dataDir, const std::string& tag, int count,
                      int padding = 16) {
  std::filesystem::create_directories(dataDir);
  auto opened = db::Open(dataDir);
  ASSERT_TRUE(opened) << opened.error().message;
  auto added = (*opened)->Read([&](db::Conn& c) {
    return c.ExecScript(
        fmt::format("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {0}) "
                    "INSERT INTO customers (name, notes, created_at, updated_at) "
                    "SELECT '{1} ' || i, hex(randomblob({2})), '2026-01-01T00:00:00Z', "
                    "'2026-01-01T00:00:00Z' FROM n",
                    count, tag, padding / 2));
  });
  ASSERT_TRUE(added) << added.error().message;
  (*opened)->Close();
}

// "<tag> x<count>" for books made by MakeBooks, "mixed" when tags differ,
// "broken: …" when the database does not open or fails its integrity check.
inline std::string Books(const std::filesystem::path& dataDir) {
  auto opened = db::Open(dataDir);
  if (!opened) return "broken: " + opened.error().message;
  auto summary = (*opened)->Read([](db::Conn& c) -> std::string {
    auto check = c.Prepare("PRAGMA integrity_check");
    if (!check || !*check->Step() || check->Text(0) != "ok") return "broken: integrity check";
    auto st = c.Prepare(
        "SELECT COUNT(DISTINCT substr(name, 1, instr(name, ' ') - 1)), "
        "MIN(substr(name, 1, instr(name, ' ') - 1)), COUNT(*) FROM customers");
    if (!st || !*st->Step()) return "broken: read customers";
    if (st->Int(0) > 1) return "mixed";
    if (st->Int(2) == 0) return "empty";
    return fmt::format("{} x{}", st->Text(1), st->Int(2));
  });
  (*opened)->Close();
  return summary;
}

}  // namespace ledgora::testing
