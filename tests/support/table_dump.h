#pragma once
#include <sqlite3.h>

#include <initializer_list>
#include <string>

#include <gtest/gtest.h>

#include "db/db.h"

namespace ledgora::testing {

// Every row of the tables, as text, in storage order: a write that failed
// must leave it exactly as it was.
inline std::string DumpTables(db::Db& database, std::initializer_list<const char*> tables) {
  return database.Read([&](db::Conn& c) {
    std::string out;
    for (const char* table : tables) {
      out += std::string("# ") + table + "\n";
      sqlite3_stmt* raw = nullptr;
      EXPECT_EQ(sqlite3_prepare_v2(
                    c.Handle(), (std::string("SELECT * FROM ") + table + " ORDER BY rowid").c_str(),
                    -1, &raw, nullptr),
                SQLITE_OK);
      while (sqlite3_step(raw) == SQLITE_ROW) {
        for (int i = 0; i < sqlite3_column_count(raw); ++i) {
          auto v = sqlite3_column_text(raw, i);
          out += v ? reinterpret_cast<const char*>(v) : "NULL";
          out += '|';
        }
        out += '\n';
      }
      sqlite3_finalize(raw);
    }
    return out;
  });
}

}  // namespace ledgora::testing
