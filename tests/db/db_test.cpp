/*
 * Exercises the database handle on a real file: transactions, statement reuse, kept values and
 * closing. Reads go through Read, which passes the connection to a callback, while writes mostly
 * go through Begin and last only if Commit succeeds. The settings table serves as scratch space,
 * and its row count shows what was really stored.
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
    // The transaction is destroyed at the end of this block without a Commit, which must undo the
    // insert.
    auto tx = database->Begin();
    ASSERT_TRUE(tx);
    ASSERT_TRUE((*tx)->Exec("INSERT INTO settings VALUES ('A', '1', 't')"));
  }
  EXPECT_EQ(settingsRows(), 0);
  auto tx = database->Begin();
  ASSERT_TRUE((*tx)->Exec("INSERT INTO settings VALUES ('A', '1', 't')"));
  ASSERT_TRUE(tx->Commit());
  EXPECT_EQ(settingsRows(), 1);
}

TEST_F(DbHandleTest, FailedCommitLeavesNothingAndTheConnectionUsable) {
  // A nonzero return from the commit hook makes SQLite turn the COMMIT into a rollback, which
  // forces a failure on demand. The hook stays on the connection until it is replaced.
  sqlite3_commit_hook(database->Read([](Conn& c) { return c.Handle(); }),
                      [](void*) { return 1; }, nullptr);
  {
    auto tx = database->Begin();
    ASSERT_TRUE((*tx)->Exec("INSERT INTO settings VALUES ('A', '1', 't')"));
    EXPECT_FALSE(tx->Commit());
  }
  // Without removing the hook, later commits on this connection would fail too.
  sqlite3_commit_hook(database->Read([](Conn& c) { return c.Handle(); }), nullptr, nullptr);
  EXPECT_EQ(settingsRows(), 0);
  // Begin would fail here if the refused commit had left the old transaction open.
  auto tx = database->Begin();
  ASSERT_TRUE(tx) << tx.error().message;
}

TEST_F(DbHandleTest, ConcurrentTransactionsAreSerialisedWithoutLosingWrites) {
  constexpr int kThreads = 8, kEach = 50;
  ASSERT_TRUE(database->Read([](Conn& c) { return c.Exec("INSERT INTO settings VALUES ('N', '0', 't')"); }));
  std::vector<std::thread> threads;
  // Shared by the workers, hence atomic. They count failures and the main thread asserts once
  // after the joins.
  std::atomic<int> failures = 0;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) {
        auto tx = database->Begin();
        if (!tx) { ++failures; continue; }
        // read-modify-write: only safe when transactions never interleave
        auto st = (*tx)->Query("SELECT value FROM settings WHERE key = 'N'");
        if (!st || !*st->Step()) { ++failures; continue; }
        auto next = std::to_string(std::stoi(st->Text(0)) + 1);
        if (!(*tx)->Exec("UPDATE settings SET value = ? WHERE key = 'N'", next) || !tx->Commit()) ++failures;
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
  // 8 threads adding 50 each must reach 400. Two transactions reading the same value would lose an
  // increment and end lower.
  EXPECT_EQ(value, std::to_string(kThreads * kEach));
}

TEST_F(DbHandleTest, DataSurvivesCloseAndReopen) {
  ASSERT_TRUE(database->Read([](Conn& c) { return c.Exec("INSERT INTO settings VALUES ('K', 'v', 't')"); }));
  Reopen();
  EXPECT_EQ(settingsRows(), 1);
}

TEST_F(DbHandleTest, ReusedStatementsStartFreshAndMayBeOpenTwiceAtOnce) {
  database->Read([](Conn& c) {
    constexpr const char* kSql = "SELECT ?1 IS NULL, ?1";
    {
      auto st = c.Query(kSql, "first");
      ASSERT_TRUE(*st->Step());
      EXPECT_EQ(st->Text(1), "first");
      // Left mid-result on purpose: the next use must not see this row.
    }
    // The SQL text is the same as above but nothing is bound. SQLite reads an unbound parameter as
    // NULL, so the first column is 1 unless "first" survived from the earlier use.
    auto unbound = c.Prepare(kSql);
    ASSERT_TRUE(*unbound->Step());
    EXPECT_EQ(unbound->Int(0), 1) << "a binding leaked from the previous use";

    // Opened while unbound is still on its row, so the two must not share one underlying
    // statement. The last check makes sure the outer row is undisturbed.
    auto inner = c.Query(kSql, "second");
    ASSERT_TRUE(*inner->Step());
    EXPECT_EQ(inner->Text(1), "second");
    EXPECT_EQ(unbound->Int(0), 1);
  });
}

TEST_F(DbHandleTest, AKeptValueLastsUntilTheDatabaseChangesAndIsNeverKeptFromATransaction) {
  // Counts how often the value is really computed, which tells a kept answer from a fresh one.
  int worked = 0;
  auto keptRows = [&](Conn& c) {
    auto kept = c.Keep<int64_t>("settings rows", [&](Conn& conn) -> Result<int64_t> {
      ++worked;
      auto st = TRY(conn.Prepare("SELECT COUNT(*) FROM settings"));
      TRY(st.Step());
      return st.Int(0);
    });
    EXPECT_TRUE(kept) << kept.error().message;
    return kept ? **kept : -1;
  };
  auto read = [&] { return database->Read(keptRows); };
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
  // One computation at the start, one after this handle's insert and one after the other handle's.
  EXPECT_EQ(worked, 3);

  {
    // Worked out on the transaction's own view, and forgotten with it.
    auto tx = database->Begin();
    ASSERT_TRUE(tx);
    ASSERT_TRUE((*tx)->Exec("INSERT INTO settings VALUES ('C', '1', 't')"));
    // Sees A, B and the uncommitted C.
    EXPECT_EQ(keptRows(tx->conn()), 3);
  }
  // The rollback removed C, so keeping the 3 from inside the transaction would give a wrong answer
  // here.
  EXPECT_EQ(read(), 2);
}

TEST_F(DbHandleTest, StatementsStillOpenAtCloseAreReleasedSafely) {
  auto kept = database->Read([](Conn& c) { return c.Prepare("SELECT 1"); });
  ASSERT_TRUE(kept);
  database->Close();
  // After Close, Begin must report an error instead of starting a transaction.
  EXPECT_FALSE(database->Begin());
  kept = Fail("dropped");  // finalises after the connection has gone
}

}  // namespace
}  // namespace ledgora::db
