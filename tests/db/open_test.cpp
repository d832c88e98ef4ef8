/*
 * Covers the opening of a data directory and the migrations that run as part of it. Tests of an
 * older database stop the migrations at a chosen version with firstMigrations, insert rows as they
 * would have stood then, and let Open or runMigrations carry the file to the newest version.
 * Others check connection settings, refused paths, waiting for another connection's lock, and that
 * a failed migration leaves the schema as it was. The newest version number, 9, is written out in
 * several tests and has to move with each new migration.
 */
#include <sqlite3.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "db/open.h"
#include "support/temp_dir.h"

namespace ledgora::db {
namespace {

using testing::TempDir;

// Gives the first column of the first row as an integer, so the query must return at least one
// row.
int64_t scalar(Db& db, const std::string& sql) {
  return db.Read([&](Conn& c) {
    auto st = c.Prepare(sql);
    EXPECT_TRUE(st) << sql;
    EXPECT_TRUE(*st->Step());
    return st->Int(0);
  });
}

// The name is joined into the text because SQLite takes no bound parameter there. It has to ask
// through the given handle, since settings such as foreign_keys and busy_timeout belong to a
// connection and not to the file.
std::string pragma(Db& db, const std::string& name) {
  return db.Read([&](Conn& c) {
    auto st = c.Prepare("PRAGMA " + name);
    EXPECT_TRUE(st && *st->Step());
    return st->Text(0);
  });
}

TEST(OpenTest, FreshDirectoryEndsAtTheNewestVersionWithConnectionSettings) {
  TempDir dir;
  auto db = Open(dir.path());
  ASSERT_TRUE(db) << db.error().message;
  EXPECT_EQ(scalar(**db, "SELECT version FROM schema_version WHERE id = 1"), 9);
  EXPECT_EQ(pragma(**db, "foreign_keys"), "1");
  EXPECT_EQ(pragma(**db, "journal_mode"), "wal");
  EXPECT_EQ(pragma(**db, "synchronous"), "1");  // NORMAL
  EXPECT_EQ(pragma(**db, "busy_timeout"), "5000");
  EXPECT_TRUE(std::filesystem::exists(dir / "ledgora.db"));
}

TEST(OpenTest, ReopeningAppliesNothingAndKeepsData) {
  TempDir dir;
  {
    // The inner scope lets go of this handle before the directory is opened a second time.
    auto db = Open(dir.path());
    ASSERT_TRUE(db);
    (*db)->Read([](Conn& c) { return c.Exec("UPDATE schema_version SET applied_at = 'marker'"); });
  }
  auto db = Open(dir.path());
  ASSERT_TRUE(db);
  // The marker is still there only if the second Open left the version row alone.
  EXPECT_EQ((*db)->Read([](Conn& c) {
    auto st = c.Prepare("SELECT applied_at FROM schema_version");
    EXPECT_TRUE(*st->Step());
    return st->Text(0);
  }),
            "marker");
}

TEST(OpenTest, PathWithQuestionMarkIsRefusedBeforeTheDriverIsCalled) {
  TempDir base;
  auto dir = base / "what?";
  // The folder really exists, so the question mark is the only thing left to object to.
  std::filesystem::create_directories(dir);
  auto db = Open(dir);
  ASSERT_FALSE(db);
  auto path = (dir / "ledgora.db").string();
  EXPECT_EQ(db.error().message,
            "the data directory path contains a question mark (\"" + path +
                "\"), which SQLite reads as the start of connection options — move the data "
                "directory, or pass --data-dir with a path that has no '?'");
  // Refusing must come before opening, as opening would have created the file.
  EXPECT_FALSE(std::filesystem::exists(dir / "ledgora.db"));
}

TEST(OpenTest, ConnectionTextCarriesTheFourPragmas) {
  auto dsn = buildDSN("/data/ledgora.db");
  ASSERT_TRUE(dsn);
  EXPECT_EQ(*dsn,
            "/data/ledgora.db?_pragma=foreign_keys(1)&_pragma=journal_mode(WAL)&_pragma="
            "synchronous(NORMAL)&_pragma=busy_timeout(5000)");
}

TEST(OpenTest, UnopenableFileIsReportedWithItsPath) {
  TempDir dir;
  std::filesystem::create_directories(dir / "ledgora.db");  // a folder where the file should be
  auto db = Open(dir.path());
  ASSERT_FALSE(db);
  // The failure may come up at the opening or at the first use of the connection, so both
  // beginnings are accepted.
  EXPECT_TRUE(db.error().message.starts_with("open sqlite at \"" + (dir / "ledgora.db").string() +
                                             "\": ") ||
              db.error().message.starts_with("ping sqlite: "))
      << db.error().message;
}

// A file still in the rollback journal with another process's write under
// way, as on a fresh folder where one start meets another's first write.
TEST(OpenTest, ALockHeldDuringTheSwitchToTheWriteAheadLogIsWaitedOut) {
  TempDir dir;
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "ledgora.db").c_str(), &other), SQLITE_OK);
  // BEGIN IMMEDIATE takes the write lock at once, and SQLite cannot switch a file to the
  // write-ahead log while another connection holds it.
  ASSERT_EQ(sqlite3_exec(other, "CREATE TABLE t (x); BEGIN IMMEDIATE; INSERT INTO t VALUES (1)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  std::thread release([other] {
    // 300 ms is long enough for Open to meet the lock and far below the busy timeout of 5000 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
  });
  auto db = Open(dir.path());
  // Joined before the assertion, because a failed ASSERT returns at once and destroying a thread
  // that is still joinable ends the program.
  release.join();
  ASSERT_TRUE(db) << db.error().message;
  EXPECT_EQ(pragma(**db, "journal_mode"), "wal");
}

// Keeps migrations up to and including the given number: with 3, "003_recurring.sql" stays and the
// 004 file is left out. A name that does not start with digits would make stoi throw.
std::vector<EmbeddedFile> firstMigrations(int upTo) {
  std::vector<EmbeddedFile> out;
  for (const auto& f : embeddedMigrations()) {
    if (std::stoi(std::string(f.name.substr(0, 3))) <= upTo) out.push_back(f);
  }
  return out;
}

TEST(MigrationTest, DatabaseAtVersionThreeGetsTheLaterOnes) {
  TempDir dir;
  auto db = Db::OpenFile(dir / "ledgora.db");
  ASSERT_TRUE(db);
  ASSERT_TRUE(runMigrations(**db, firstMigrations(3)));
  EXPECT_EQ(scalar(**db, "SELECT version FROM schema_version"), 3);
  // Version 3 cascades run markers with their invoice; 4 keeps them.
  EXPECT_EQ(
      scalar(
          **db,
          "SELECT \"notnull\" FROM pragma_table_info('recurring_runs') WHERE name = 'invoice_id'"),
      1);
  // Without a list it works from the embedded migrations, and goes on from the recorded version 3
  // instead of starting again.
  ASSERT_TRUE(runMigrations(**db));
  EXPECT_EQ(scalar(**db, "SELECT version FROM schema_version"), 9);
  EXPECT_EQ(
      scalar(
          **db,
          "SELECT \"notnull\" FROM pragma_table_info('recurring_runs') WHERE name = 'invoice_id'"),
      0);
}

TEST(MigrationTest, SearchIndexIsBuiltForADatabaseMadeAtVersionFive) {
  TempDir dir;
  {
    auto db = Db::OpenFile(dir / "ledgora.db");
    ASSERT_TRUE(db);
    // Stops just before 006, which adds the search index, so the rows below exist before there is
    // anything to index them.
    ASSERT_TRUE(runMigrations(**db, firstMigrations(5)));
    ASSERT_TRUE((*db)->Read([](Conn& c) {
      return c.ExecScript(
          "INSERT INTO customers (id, code, name, email, created_at, updated_at) VALUES "
          "(1, 'İz-1', 'Straße Σοφία', NULL, 't', 't'), (2, NULL, 'ACME', 'Ops@X.test', 't', 't');"
          "INSERT INTO invoices (id, number, customer_id, issue_date, due_date, created_at, "
          "updated_at) VALUES (7, 'ÄB-0007', 1, '2024-01-01', '2024-01-01', 't', 't');");
    }));
  }
  // The rows are in place by now, so the indexes can be right only if the upgrade also fills them
  // from existing data.
  auto db = Open(dir.path());
  ASSERT_TRUE(db) << db.error().message;
  auto rows = [&](const std::string& sql) {
    return (*db)->Read([&](Conn& c) {
      std::string out;
      auto st = c.Prepare(sql);
      EXPECT_TRUE(st) << st.error().message;
      while (*st->Step()) out += st->Text(0) + "\n";
      return out;
    });
  };
  EXPECT_EQ(scalar(**db, "SELECT version FROM schema_version"), 9);
  EXPECT_EQ(rows("SELECT rowid || '|' || number FROM invoice_search"), "7|äb-0007\n");
  // The indexed text is folded beyond ASCII: 'Straße' becomes 'strasse' and 'İz-1' becomes 'iz-1'.
  // A missing code or email stays null and is printed as '-'.
  EXPECT_EQ(rows("SELECT rowid || '|' || name || '|' || ifnull(code, '-') || '|' || "
                 "ifnull(email, '-') FROM customer_search ORDER BY rowid"),
            "1|strasse σοφία|iz-1|-\n2|acme|-|ops@x.test\n");
  EXPECT_EQ(scalar(**db, "SELECT COUNT(*) FROM search_pending"), 0);
  // Inserting this word into the column named after the table is a full-text command, not a row;
  // it fails when the index and its content disagree.
  EXPECT_TRUE((*db)->Read([](Conn& c) {
    return c.ExecScript(
        "INSERT INTO invoice_search (invoice_search) VALUES ('integrity-check');"
        "INSERT INTO customer_search (customer_search) VALUES ('integrity-check');");
  }));
}

TEST(MigrationTest, FailingMigrationLeavesNoTraceAndNamesItsVersion) {
  TempDir dir;
  auto db = Db::OpenFile(dir / "ledgora.db");
  ASSERT_TRUE(db);
  auto files = firstMigrations(3);
  // The first statement works and the second fails, so half_done would remain if the body did not
  // run as one transaction.
  const std::string broken =
      "CREATE TABLE half_done (id INTEGER);\nINSERT INTO no_such_table VALUES (1);\n";
  files.push_back({"004_broken.sql", broken});
  auto ran = runMigrations(**db, files);
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error().message,
            "apply migration 004: exec migration body: no such table: no_such_table");
  // The version still reads 3, so a later run would try 004 again.
  EXPECT_EQ(scalar(**db, "SELECT version FROM schema_version"), 3);
  EXPECT_EQ(scalar(**db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'half_done'"), 0);
}

TEST(MigrationTest, AMigrationAnotherProcessAppliedWhileThisOneWaitedIsNotRunAgain) {
  TempDir dir;
  auto first = Db::OpenFile(dir / "ledgora.db");
  auto second = Db::OpenFile(dir / "ledgora.db");
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(runMigrations(**first, firstMigrations(3)));
  // The second handle read version 3 before the first moved on to 5.
  ASSERT_TRUE(runMigrations(**first));
  // The body would fail if it ran, so success means the version was checked again and the
  // migration skipped.
  ASSERT_TRUE(
      applyMigration(**second, 4, "004_again.sql", "INSERT INTO no_such_table VALUES (1);"));
  EXPECT_EQ(scalar(**second, "SELECT version FROM schema_version"), 9);
}

TEST(MigrationTest, LoadingSkipsOtherFilesSortsAndRejectsBadNames) {
  // readme.txt is skipped, and so is 002_b.SQL because the ending is matched by case. The two that
  // remain are out of order, and "010" must read as 10.
  std::vector<EmbeddedFile> files = {
      {"010_later.sql", "x"}, {"readme.txt", "x"}, {"002_b.SQL", "x"}, {"001_a.sql", "y"}};
  auto loaded = loadMigrationFiles(files);
  ASSERT_TRUE(loaded);
  ASSERT_EQ(loaded->size(), 2u);
  EXPECT_EQ((*loaded)[0].name, "001_a.sql");
  EXPECT_EQ((*loaded)[0].version, 1);
  EXPECT_EQ((*loaded)[0].body, "y");
  EXPECT_EQ((*loaded)[1].version, 10);

  // A .sql file without a number is an error and is not skipped like other files, so a misnamed
  // migration cannot go unnoticed.
  std::vector<EmbeddedFile> bad = {{"init_x.sql", ""}};
  auto refused = loadMigrationFiles(bad);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message,
            "migration filename \"init_x.sql\" does not start with a number");
}

TEST(MigrationTest, EmbeddedFilesAreAllThereInOrder) {
  auto loaded = loadMigrationFiles(embeddedMigrations());
  ASSERT_TRUE(loaded);
  std::vector<std::string> names;
  for (auto& m : *loaded) names.push_back(m.name);
  // The full list is spelled out, so a new migration has to be added here as well.
  EXPECT_EQ(names, (std::vector<std::string>{"001_init.sql", "002_invoices.sql",
                                             "003_recurring.sql", "004_recurring_runs_set_null.sql",
                                             "005_onboarding_backfill.sql", "006_search_index.sql",
                                             "007_recurring_catch_up.sql", "008_einvoice.sql",
                                             "009_credit_notes.sql"}));
}

TEST(MigrationTest, OnboardingBackfillMarksOnlyDatabasesInUse) {
  struct Case {
    const char* name;
    const char* setup;
    bool marked;
  };
  // A company name of nothing but spaces counts as blank. The last case already has its mark, and
  // the count must stay at 1.
  const Case cases[] = {
      {"empty", "", false},
      {"blank company name", "INSERT INTO settings VALUES ('COMPANY_NAME', '   ', 'x');", false},
      {"company name", "INSERT INTO settings VALUES ('COMPANY_NAME', 'Acme', 'x');", true},
      {"smtp host", "INSERT INTO settings VALUES ('EMAIL_SMTP_HOST', 'mail', 'x');", true},
      {"a customer", "INSERT INTO customers (name, created_at, updated_at) VALUES ('A', 'x', 'x');",
       true},
      {"already marked", "INSERT INTO settings VALUES ('ONBOARDING_COMPLETED_AT', 'kept', 'x');",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    auto db = Db::OpenFile(dir / "ledgora.db");
    ASSERT_TRUE(db);
    // Stops at 4 because 005 is the backfill under test, and the setup rows must be there before
    // it runs.
    ASSERT_TRUE(runMigrations(**db, firstMigrations(4)));
    ASSERT_TRUE((*db)->Read([&](Conn& conn) { return conn.ExecScript(c.setup); }));
    ASSERT_TRUE(runMigrations(**db));
    EXPECT_EQ(scalar(**db, "SELECT COUNT(*) FROM settings WHERE key = 'ONBOARDING_COMPLETED_AT'"),
              c.marked ? 1 : 0);
  }
  // The count above cannot tell a kept mark from an overwritten one, so this part looks at the
  // value itself.
  TempDir dir;
  auto db = Db::OpenFile(dir / "ledgora.db");
  ASSERT_TRUE(runMigrations(**db, firstMigrations(4)));
  ASSERT_TRUE((*db)->Read([](Conn& c) {
    return c.ExecScript("INSERT INTO settings VALUES ('ONBOARDING_COMPLETED_AT', 'kept', 'x');");
  }));
  ASSERT_TRUE(runMigrations(**db));
  EXPECT_EQ((*db)->Read([](Conn& c) {
    auto st = c.Prepare("SELECT value FROM settings WHERE key = 'ONBOARDING_COMPLETED_AT'");
    EXPECT_TRUE(*st->Step());
    return st->Text(0);
  }),
            "kept");
}

}  // namespace
}  // namespace ledgora::db
