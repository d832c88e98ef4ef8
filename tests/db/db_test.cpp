/*
 * Exercises the database handle itself: transactions, reads, reused statements, kept values,
 * closing, and the way refused writes are described. Most tests write small rows to the settings
 * table and count them again through Read, which lends out the connection without opening a
 * transaction. A transaction that leaves its scope uncommitted is rolled back, and many of the
 * tests lean on that to clean up after themselves.
 */
#include <sqlite3.h>

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/db_fixture.h"

namespace ledgora::db {
namespace {

class DbHandleTest : public testing::DbTest {
 protected:
  // Reads through the handle and not through a transaction, so the tests call it only once theirs
  // has been committed or has gone out of scope.
  int64_t settingsRows() {
    return database->Read([](Conn& c) {
      auto st = c.Prepare("SELECT COUNT(*) FROM settings");
      EXPECT_TRUE(*st->Step());
      return st->Int(0);
    });
  }
};

TEST_F(DbHandleTest, TransactionRollsBackUnlessCommitted) {
  {
    auto tx = database->Begin();
    ASSERT_TRUE(tx);
    // Never committed: the end of this block is what undoes the insert.
    ASSERT_TRUE((*tx)->Exec("INSERT INTO settings VALUES ('A', '1', 't')"));
  }
  EXPECT_EQ(settingsRows(), 0);
  auto tx = database->Begin();
  ASSERT_TRUE((*tx)->Exec("INSERT INTO settings VALUES ('A', '1', 't')"));
  ASSERT_TRUE(tx->Commit());
  EXPECT_EQ(settingsRows(), 1);
}

TEST_F(DbHandleTest, FailedCommitLeavesNothingAndTheConnectionUsable) {
  // A commit hook that returns non-zero makes SQLite turn the COMMIT into a rollback, which gives
  // a failing commit on demand.
  sqlite3_commit_hook(
      database->Read([](Conn& c) { return c.Handle(); }), [](void*) { return 1; }, nullptr);
  {
    auto tx = database->Begin();
    ASSERT_TRUE((*tx)->Exec("INSERT INTO settings VALUES ('A', '1', 't')"));
    EXPECT_FALSE(tx->Commit());
  }
  // The hook stays on the connection until it is removed, and would refuse later commits too.
  sqlite3_commit_hook(database->Read([](Conn& c) { return c.Handle(); }), nullptr, nullptr);
  EXPECT_EQ(settingsRows(), 0);
  // SQLite does not allow a BEGIN inside an open transaction, so this succeeds only if the failed
  // commit left none behind.
  auto tx = database->Begin();
  ASSERT_TRUE(tx) << tx.error().message;
}

TEST_F(DbHandleTest, ConcurrentTransactionsAreSerialisedWithoutLosingWrites) {
  constexpr int kThreads = 8, kEach = 50;
  ASSERT_TRUE(database->Read(
      [](Conn& c) { return c.Exec("INSERT INTO settings VALUES ('N', '0', 't')"); }));
  std::vector<std::thread> threads;
  // Failures are counted in the threads and checked once after the joins, so no assertion has to
  // return early out of a worker.
  std::atomic<int> failures = 0;
  for (int t = 0; t < kThreads; ++t) {
    // The lambda holds the test's locals by reference, which works because the threads are joined
    // before those locals go away.
    threads.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) {
        auto tx = database->Begin();
        if (!tx) {
          ++failures;
          continue;
        }
        // read-modify-write: only safe when transactions never interleave
        auto st = (*tx)->Query("SELECT value FROM settings WHERE key = 'N'");
        if (!st || !*st->Step()) {
          ++failures;
          continue;
        }
        // The counter is stored as text, so "41" is read, turned into a number and written back as
        // "42".
        auto next = std::to_string(std::stoi(st->Text(0)) + 1);
        if (!(*tx)->Exec("UPDATE settings SET value = ? WHERE key = 'N'", next) || !tx->Commit())
          ++failures;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures, 0);
  auto value = database->Read([](Conn& c) {
    auto st = c.Prepare("SELECT value FROM settings WHERE key = 'N'");
    EXPECT_TRUE(*st->Step());
    return st->Text(0);
  });
  // 8 threads of 50 rounds must give 400; two transactions that read the same value would leave
  // the total short.
  EXPECT_EQ(value, std::to_string(kThreads * kEach));
}

TEST_F(DbHandleTest, DataSurvivesCloseAndReopen) {
  ASSERT_TRUE(database->Read(
      [](Conn& c) { return c.Exec("INSERT INTO settings VALUES ('K', 'v', 't')"); }));
  Reopen();
  EXPECT_EQ(settingsRows(), 1);
}

TEST_F(DbHandleTest, ReusedStatementsStartFreshAndMayBeOpenTwiceAtOnce) {
  database->Read([](Conn& c) {
    // Both uses of ?1 are one parameter: the first column tells whether it is null, the second
    // gives its value. The text is the same for all three uses, so that a statement can be reused.
    constexpr const char* kSql = "SELECT ?1 IS NULL, ?1";
    {
      auto st = c.Query(kSql, "first");
      ASSERT_TRUE(*st->Step());
      EXPECT_EQ(st->Text(1), "first");
      // Left mid-result on purpose: the next use must not see this row.
    }
    // Nothing is bound here, and SQLite reads an unbound parameter as NULL, so "first" must be
    // gone.
    auto unbound = c.Prepare(kSql);
    ASSERT_TRUE(*unbound->Step());
    EXPECT_EQ(unbound->Int(0), 1) << "a binding leaked from the previous use";

    // unbound is still on its row, so this use of the same text needs a statement of its own;
    // sharing one would change the row checked below.
    auto inner = c.Query(kSql, "second");
    ASSERT_TRUE(*inner->Step());
    EXPECT_EQ(inner->Text(1), "second");
    EXPECT_EQ(unbound->Int(0), 1);
  });
}

TEST_F(DbHandleTest, AKeptValueLastsUntilTheDatabaseChangesAndIsNeverKeptFromATransaction) {
  // Counts how often the value is really worked out, which the result alone cannot show.
  int worked = 0;
  auto keptRows = [&](Conn& c) {
    auto kept = c.Keep<int64_t>("settings rows", [&](Conn& conn) -> Result<int64_t> {
      ++worked;
      auto st = TRY(conn.Prepare("SELECT COUNT(*) FROM settings"));
      TRY(st.Step());
      return st.Int(0);
    });
    EXPECT_TRUE(kept) << kept.error().message;
    // The first star opens the result and the second reaches the kept number; -1 stands for a
    // failure, as no count can be negative.
    return kept ? **kept : -1;
  };
  auto read = [&] { return database->Read(keptRows); };
  // Takes the handle as a parameter so that the same insert can go through either connection.
  auto insert = [](Db& db, const char* key) {
    auto tx = db.Begin();
    ASSERT_TRUE(tx);
    ASSERT_TRUE((*tx)->Exec("INSERT INTO settings VALUES (?, '1', 't')", key));
    ASSERT_TRUE(tx->Commit());
  };

  EXPECT_EQ(read(), 0);
  EXPECT_EQ(read(), 0);
  EXPECT_EQ(worked, 1) << "an unchanged database must not be read again";

  insert(*database, "A");  // this connection's write
  EXPECT_EQ(read(), 1);

  auto other = Db::OpenFile(database->Path());  // another program's commit
  ASSERT_TRUE(other);
  insert(**other, "B");
  EXPECT_EQ(read(), 2);
  // One working for the empty table, one after A and one after B.
  EXPECT_EQ(worked, 3);

  {
    // Worked out on the transaction's own view, and forgotten with it.
    auto tx = database->Begin();
    ASSERT_TRUE(tx);
    ASSERT_TRUE((*tx)->Exec("INSERT INTO settings VALUES ('C', '1', 't')"));
    // Called on the transaction's own connection, so it counts A, B and the uncommitted C.
    EXPECT_EQ(keptRows(tx->conn()), 3);
  }
  // C was rolled back, so a 3 kept from inside the transaction would show here as a wrong count.
  EXPECT_EQ(read(), 2);
}

TEST_F(DbHandleTest, StatementsStillOpenAtCloseAreReleasedSafely) {
  // The statement is handed out of Read and so outlives both that call and the Close below.
  auto kept = database->Read([](Conn& c) { return c.Prepare("SELECT 1"); });
  ASSERT_TRUE(kept);
  database->Close();
  EXPECT_FALSE(database->Begin());
  kept = Fail("dropped");  // finalises after the connection has gone
}

// columns holds "table.column" names and name holds a constraint's or index's own name; whichever
// the engine does not report stays empty.
struct RefusedWrite {
  const char* what;
  const char* sql;
  Constraint::Kind kind;
  std::vector<std::string> columns;
  std::string name;
};

TEST_F(DbHandleTest, RefusedWritesNameTheRuleTheyBroke) {
  // The rows put in here are what the cases collide with: parent 1 is used by t, parent 2 by kept,
  // and the values 'x', 'b', 'c' and the pair in k are already taken.
  ASSERT_TRUE(database->Read([](Conn& c) {
    return c.ExecScript(
        "CREATE TABLE parent (id INTEGER PRIMARY KEY);"
        "CREATE TABLE t (id INTEGER PRIMARY KEY, a TEXT NOT NULL, b TEXT, c TEXT, "
        "  parent_id INTEGER REFERENCES parent(id), "
        "  CONSTRAINT short_b CHECK (length(b) < 5), UNIQUE (b, c));"
        "CREATE TABLE k (x TEXT, y TEXT, PRIMARY KEY (x, y)) WITHOUT ROWID;"
        "CREATE TABLE kept (parent_id INTEGER REFERENCES parent(id) ON DELETE RESTRICT);"
        "INSERT INTO parent VALUES (2);"
        "INSERT INTO kept VALUES (2);"
        "CREATE UNIQUE INDEX uq_t_lower_a ON t (lower(a));"
        "CREATE TRIGGER no_zz BEFORE INSERT ON t WHEN NEW.a = 'zz' "
        "  BEGIN SELECT RAISE(ABORT, 'zz is not allowed'); END;"
        "INSERT INTO parent VALUES (1);"
        "INSERT INTO t (id, a, b, c, parent_id) VALUES (1, 'x', 'b', 'c', 1);"
        "INSERT INTO k VALUES ('x', 'y');");
  }));
  using K = Constraint::Kind;
  // 'X' collides with 'x' because the index is on lower(a), and an index on an expression is
  // reported by its name, not by columns. 'longer' has 6 characters where the check allows at most
  // 4.
  const RefusedWrite cases[] = {
      {"a unique pair",
       "INSERT INTO t (a, b, c) VALUES ('y', 'b', 'c')",
       K::Unique,
       {"t.b", "t.c"},
       ""},
      {"a unique expression index",
       "INSERT INTO t (a) VALUES ('X')",
       K::Unique,
       {},
       "uq_t_lower_a"},
      {"a rowid taken", "INSERT INTO t (id, a) VALUES (1, 'q')", K::PrimaryKey, {"t.id"}, ""},
      {"a composite key taken",
       "INSERT INTO k VALUES ('x', 'y')",
       K::PrimaryKey,
       {"k.x", "k.y"},
       ""},
      {"a missing parent", "INSERT INTO t (a, parent_id) VALUES ('q', 9)", K::ForeignKey, {}, ""},
      {"a parent still referenced", "DELETE FROM parent WHERE id = 1", K::ForeignKey, {}, ""},
      {"a parent kept by a restriction", "DELETE FROM parent WHERE id = 2", K::ForeignKey, {}, ""},
      {"a named check", "UPDATE t SET b = 'longer' WHERE id = 1", K::Check, {}, "short_b"},
      {"a null in a required column", "INSERT INTO t (a) VALUES (NULL)", K::NotNull, {"t.a"}, ""},
      {"a trigger's refusal", "INSERT INTO t (a) VALUES ('zz')", K::Trigger, {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A transaction for each case, dropped uncommitted at the end of the round, keeps the cases
    // apart.
    auto tx = database->Begin();
    ASSERT_TRUE(tx);
    auto refused = (*tx)->Attempt(c.sql);
    ASSERT_FALSE(refused);
    // The error has two parts, the engine's message and an optional constraint; the constraint
    // must be there before it is read below.
    ASSERT_TRUE(refused.error().constraint) << refused.error().error.message;
    const auto& broken = *refused.error().constraint;
    EXPECT_EQ(broken.kind, c.kind) << refused.error().error.message;
    EXPECT_EQ(broken.columns, c.columns);
    EXPECT_EQ(broken.name, c.name);
    // The engine's own words stay the error, as from Exec.
    auto plain = (*tx)->Exec(c.sql);
    ASSERT_FALSE(plain);
    EXPECT_EQ(plain.error().message, refused.error().error.message);
  }
}

TEST_F(DbHandleTest, FailuresThatBreakNoRuleCarryNoConstraint) {
  auto tx = database->Begin();
  ASSERT_TRUE(tx);
  // Fails while the statement is being prepared, before any row is touched.
  auto unprepared = (*tx)->Attempt("INSERT INTO no_such_table VALUES (1)");
  ASSERT_FALSE(unprepared);
  EXPECT_FALSE(unprepared.error().constraint);
  EXPECT_NE(unprepared.error().error.message.find("no_such_table"), std::string::npos);
  // Prepares well but fails when run: the lowest 64-bit integer has no positive counterpart, so
  // abs overflows. It is written as a subtraction because its digits alone do not fit a 64-bit
  // integer.
  auto failing = (*tx)->Attempt("SELECT abs(-9223372036854775807 - 1)");
  ASSERT_FALSE(failing);
  EXPECT_FALSE(failing.error().constraint);
  // Neither failure ended the transaction, so it still takes a write.
  EXPECT_TRUE((*tx)->Attempt("INSERT INTO settings VALUES ('A', '1', 't')"));
}

TEST(ConstraintCovers, MatchesWholeTableColumnNamesOnly) {
  Constraint c{Constraint::Kind::Unique, {"customers.code"}, ""};
  EXPECT_TRUE(c.Covers("customers.code"));
  // One name is a prefix of the other here, and below only the column part agrees; neither counts
  // as a match.
  EXPECT_FALSE(c.Covers("customers.cod"));
  EXPECT_FALSE(c.Covers("invoices.code"));
}

}  // namespace
}  // namespace ledgora::db
