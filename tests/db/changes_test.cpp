/*
 * Checks which table names a commit hands to the listener set with SetAfterCommit. The fixture
 * opens a new database file, fills it, and only then starts recording, so each entry in reports
 * stands for one call of the listener. Tests run statements through transaction() and compare the
 * recorded lists with the tables whose rows really changed, whether by name, by cascade, by
 * trigger or by the hook that runs before the commit.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db/db.h"
#include "support/temp_dir.h"

namespace ledgora::db {
namespace {

// Two tables joined by a cascading key and a trigger that writes a third:
// the ways one statement reaches tables it does not name.
constexpr const char* kSchema = R"sql(
PRAGMA foreign_keys = ON;
CREATE TABLE parents (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);
CREATE TABLE children (id INTEGER PRIMARY KEY,
                       parent_id INTEGER NOT NULL REFERENCES parents (id) ON DELETE CASCADE);
CREATE TABLE journal (id INTEGER PRIMARY KEY, note TEXT);
CREATE TABLE quiet (id INTEGER PRIMARY KEY);
CREATE TRIGGER parent_renamed AFTER UPDATE OF name ON parents BEGIN
  INSERT INTO journal (note) VALUES (NEW.name);
END;
INSERT INTO parents (id, name) VALUES (1, 'first'), (2, 'second');
INSERT INTO children (parent_id) VALUES (1), (1), (2);
)sql";

// SetUp gives each test its own books, and a test that loops over cases calls freshBooks() again
// so that no rows or reports carry over from one case to the next.
class ChangedTablesTest : public ::testing::Test {
 protected:
  void SetUp() override { freshBooks(); }

  // A new file with the schema and its rows, whose reports are heard here.
  void freshBooks() {
    reports.clear();
    // The counter goes up first, so SetUp opens books1.db and the next call books2.db, never a
    // file used before.
    auto opened = Db::OpenFile(dir / ("books" + std::to_string(++opened_) + ".db"));
    ASSERT_TRUE(opened) << opened.error().message;
    database = *opened;
    ASSERT_TRUE(database->Read([](Conn& c) { return c.ExecScript(kSchema); }));
    // Set after the schema script, so the rows that script inserts are never recorded. The names
    // are copied out because the listener gets only a reference.
    database->SetAfterCommit(
        [this](const TableNames& tables) { reports.emplace_back(tables.begin(), tables.end()); });
  }

  // Runs the statements in one transaction, committing it when asked to;
  // a statement that fails is let go, as a service handling its error would.
  void transaction(const std::vector<std::string>& statements, bool commit) {
    // Without a Commit, tx rolls back when it goes out of scope at the end of this method. A
    // failed ASSERT returns from here only; the calling test carries on.
    auto tx = database->Begin();
    ASSERT_TRUE(tx) << tx.error().message;
    for (const auto& sql : statements) (void)(*tx)->Exec(sql);
    if (commit) {
      ASSERT_TRUE(tx->Commit());
    }
  }

  // Declared before database, so it is destroyed after it and the fixture lets go of its handle
  // while the directory object still exists.
  testing::TempDir dir;
  std::shared_ptr<Db> database;
  std::vector<std::vector<std::string>> reports;
  int opened_ = 0;
};

using Tables = std::vector<std::string>;

// An empty reports list means the listener must not be called at all, which differs from a call
// with no names.
struct Case {
  const char* what;
  std::vector<std::string> statements;
  bool commit;
  std::vector<Tables> reports;  // one per commit that changed rows
};

TEST_F(ChangedTablesTest, ACommitReportsEveryTableItsStatementsReachedAndNothingElse) {
  // Expected names are in alphabetical order, so a cascade from parents lists children first. The
  // DELETE without WHERE has its own case because SQLite can clear a whole table without visiting
  // its rows. In the failed statement's case 'first' is already taken in parents, so only journal
  // changes.
  const Case cases[] = {
      {"inserts into two tables",
       {"INSERT INTO parents (name) VALUES ('third')", "INSERT INTO quiet DEFAULT VALUES"},
       true,
       {{"parents", "quiet"}}},
      {"many rows of one table, named once",
       {"INSERT INTO quiet DEFAULT VALUES", "INSERT INTO quiet DEFAULT VALUES",
        "DELETE FROM quiet WHERE id > 0"},
       true,
       {{"quiet"}}},
      {"every row of a table emptied at once", {"DELETE FROM children"}, true, {{"children"}}},
      {"a delete that cascades to the child rows",
       {"DELETE FROM parents WHERE id = 2"},
       true,
       {{"children", "parents"}}},
      {"an update whose trigger writes another table",
       {"UPDATE parents SET name = 'renamed' WHERE id = 1"},
       true,
       {{"journal", "parents"}}},
      {"statements that match no row",
       {"UPDATE parents SET name = 'x' WHERE id = 99", "DELETE FROM children WHERE id = 99"},
       true,
       {}},
      {"a failed statement beside one that worked",
       {"INSERT INTO parents (name) VALUES ('first')",
        "INSERT INTO journal (note) VALUES ('kept')"},
       true,
       {{"journal"}}},
      {"a transaction that rolls back",
       {"INSERT INTO parents (name) VALUES ('third')", "DELETE FROM children"},
       false,
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    freshBooks();
    transaction(c.statements, c.commit);
    std::vector<Tables> want(c.reports.begin(), c.reports.end());
    EXPECT_EQ(reports, want);
  }
}

TEST_F(ChangedTablesTest, WhatARolledBackTransactionTouchedIsNotReportedByTheNextCommit) {
  transaction({"INSERT INTO parents (name) VALUES ('gone')"}, false);
  // Rows written outside a transaction are not a transaction's either.
  ASSERT_TRUE(database->Read(
      [](Conn& c) { return c.Exec("INSERT INTO journal (note) VALUES ('loose')"); }));
  // Neither parents, from the rollback, nor journal, from the loose write, may show up beside
  // quiet.
  transaction({"INSERT INTO quiet DEFAULT VALUES"}, true);
  EXPECT_EQ(reports, (std::vector<Tables>{{"quiet"}}));
}

TEST_F(ChangedTablesTest, WorkBeforeTheCommitCountsAndItsFailureReportsNothing) {
  bool refuse = false;
  // The hook writes through the connection it is given, and its row belongs to the transaction
  // being committed. It holds refuse by reference, so the test can turn the same hook from writing
  // to failing.
  database->SetBeforeCommit([&refuse](Conn& c) -> Status {
    if (refuse) return Fail("refused");
    return c.Exec("INSERT INTO journal (note) VALUES ('before commit')");
  });
  transaction({"INSERT INTO quiet DEFAULT VALUES"}, true);
  EXPECT_EQ(reports, (std::vector<Tables>{{"journal", "quiet"}}));

  // Drops the first commit's report, so the check for an empty list below concerns only the
  // refused one.
  reports.clear();
  refuse = true;
  auto tx = database->Begin();
  ASSERT_TRUE(tx);
  ASSERT_TRUE((*tx)->Exec("INSERT INTO quiet DEFAULT VALUES"));
  // The hook's failure becomes the commit's failure, and the listener stays silent although a row
  // had been inserted.
  EXPECT_FALSE(tx->Commit());
  EXPECT_TRUE(reports.empty());
}

TEST_F(ChangedTablesTest, TheReportRunsWithTheConnectionFreeForItsListener) {
  // Tells the outcomes apart: -1 if the listener never ran, -2 if its query failed, otherwise the
  // count it read.
  int64_t seen = -1;
  database->SetAfterCommit([&](const TableNames&) {
    // A listener that reads back must not find the lock still held.
    seen = database->Read([](Conn& c) {
      auto st = c.Prepare("SELECT COUNT(*) FROM quiet");
      return st && *st->Step() ? st->Int(0) : -2;
    });
  });
  transaction({"INSERT INTO quiet DEFAULT VALUES"}, true);
  // The listener has run by the time the commit returns, and it already sees the new row.
  EXPECT_EQ(seen, 1);
}

}  // namespace
}  // namespace ledgora::db
