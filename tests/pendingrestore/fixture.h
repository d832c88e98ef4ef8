#pragma once
#include <sys/stat.h>

#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "backup/backup.h"
#include "dates/dates.h"
#include "pendingrestore/pendingrestore.h"
#include "settings/settings.h"
#include "support/books.h"
#include "support/temp_dir.h"

namespace ledgora::pendingrestore {

namespace fs = std::filesystem;

inline std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void spit(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// A live data directory with "old" books, and backups made elsewhere (as on
// another machine) holding "new" books.
class RestoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(live);
    testing::MakeBooks(live, "old", 20);
  }

  // A real backup archive of a data directory holding `count` "new" customers
  // and the given PDFs.
  fs::path MakeBackup(int count = 30, const std::vector<std::string>& pdfs = {}, int padding = 16,
                      const std::string& tag = "new") {
    auto source = tmp / ("machine" + std::to_string(++made));
    testing::MakeBooks(source, tag, count, padding);
    if (!pdfs.empty()) fs::create_directories(source / "pdfs");
    for (const auto& name : pdfs) spit(source / "pdfs" / name, "%PDF-1.4 " + name);
    auto opened = db::Open(source);
    EXPECT_TRUE(opened);
    settings::Service settings{*opened};
    auto svc = backup::New(*opened, settings, source / "ledgora.db", source);
    auto path = svc.runBackup(
        {.folder = (tmp / "backups").string(), .schedule = "off", .retainCount = 1000});
    EXPECT_TRUE(path) << path.error().message;
    (*opened)->Close();
    // Distinct names even within one second.
    auto named = tmp / "backups" / ("made-" + std::to_string(made) + ".zip");
    fs::rename(*path, named);
    return named;
  }

  fs::path MakeLegacyCopy() {
    auto source = tmp / ("legacy" + std::to_string(++made));
    testing::MakeBooks(source, "new", 30);
    auto copy = tmp / "ledgora-20200101-000000.sqlite";
    // A closed database in WAL mode has everything in the main file.
    fs::copy_file(source / "ledgora.db", copy, fs::copy_options::overwrite_existing);
    return copy;
  }

  // The bytes of a closed database holding `count` "new" customers.
  std::string NewDatabaseBytes(int count = 30) {
    auto source = tmp / ("bytes" + std::to_string(++made));
    testing::MakeBooks(source, "new", count);
    return slurp(source / "ledgora.db");
  }

  // The books in the set-aside copy, read from a copy of their own.
  std::string Aside() {
    auto dir = tmp / ("aside" + std::to_string(++made));
    fs::create_directories(dir);
    for (const char* suffix : {"", "-wal"}) {
      auto file = fs::path(live / "ledgora.db.pre-restore").concat(suffix);
      if (fs::exists(file)) fs::copy_file(file, fs::path(dir / "ledgora.db").concat(suffix));
    }
    if (!fs::exists(dir / "ledgora.db")) return "none";
    return testing::Books(dir);
  }

  // A database of ours whose schema is newer than this program knows.
  std::string NewerDatabaseBytes() {
    auto dir = tmp / ("newer" + std::to_string(++made));
    testing::MakeBooks(dir, "new", 3);
    auto opened = db::Open(dir);
    EXPECT_TRUE((*opened)->Read(
        [](db::Conn& c) { return c.ExecScript("UPDATE schema_version SET version = 99"); }));
    (*opened)->Close();
    return slurp(dir / "ledgora.db");
  }

  // A SQLite database of some other program.
  std::string ForeignDatabaseBytes() {
    auto path = tmp / ("foreign" + std::to_string(++made) + ".db");
    auto opened = db::Db::OpenFile(path);
    EXPECT_TRUE((*opened)->Read(
        [](db::Conn& c) { return c.ExecScript("CREATE TABLE notes (body TEXT)"); }));
    (*opened)->Close();
    return slurp(path);
  }

  // Names in the data directory other than the books, their set-aside copy
  // and the marker: what a check or an apply left behind.
  std::set<std::string> Leftovers() const {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(live)) {
      auto name = e.path().filename().string();
      if (!name.starts_with("ledgora.db") && name != kMarkerName && name != "pdfs")
        out.insert(name);
      if (name.find(".checking") != std::string::npos || name.ends_with(".restoring"))
        out.insert(name);
    }
    return out;
  }

  fs::path dbPath() const { return live / "ledgora.db"; }
  bool markerPresent() const { return fs::exists(live / kMarkerName); }

  testing::TempDir tmp;
  fs::path live = tmp / "live";
  int made = 0;
};

}  // namespace ledgora::pendingrestore
