/*
 * Tests the activity log against a real database: rows go in through logTx inside a transaction
 * and come back through Service::List. The fixture supplies the database, and its add helper
 * commits one row at a time, while tests about transactions open their own.
 */
#include <gtest/gtest.h>

#include "activity/activity.h"
#include "support/db_fixture.h"

namespace ledgora::activity {
namespace {

class ActivityTest : public testing::DbTest {
 protected:
  // A failed ASSERT leaves only this helper, not the test that called it. The action is always
  // "update", whatever the summary says.
  void add(const std::string& type, std::optional<int64_t> id, const std::string& summary,
           Snapshot before = std::nullopt, Snapshot after = std::nullopt) {
    auto tx = database->Begin();
    ASSERT_TRUE(tx);
    const Service trail = svc();
    auto logged = logTx(*tx, &trail, {type, id, "update", summary, before, after});
    ASSERT_TRUE(logged) << logged.error().message;
    ASSERT_TRUE(tx->Commit());
  }
  Service svc() { return Service{database}; }
};

TEST_F(ActivityTest, ListIsNewestFirstAndFiltersByExactType) {
  add("customer", 1, "first");
  add("invoice", 2, "second");
  add("customer", 3, "third");
  auto all = svc().List("", 10);
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 3u);
  EXPECT_EQ((*all)[0].summary, "third");
  EXPECT_EQ((*all)[2].summary, "first");

  auto customers = svc().List("customer", 10);
  ASSERT_EQ(customers->size(), 2u);
  EXPECT_EQ((*customers)[0].summary, "third");
  EXPECT_EQ((*customers)[0].entityId, 3);
  // The type is compared with its case, and a type without rows gives an empty list, not an error.
  EXPECT_TRUE(svc().List("Customer", 10)->empty());
}

TEST_F(ActivityTest, LimitOutsideOneToThousandBecomesHundred) {
  {
    auto tx = database->Begin();
    const Service trail = svc();
    // More rows than the largest limit, so a limit of 5000 passed through unchanged would show
    // 1005 rows instead of 100.
    for (int i = 0; i < 1005; ++i) {
      ASSERT_TRUE(logTx(*tx, &trail, {"invoice", i, "update", "n", std::nullopt, std::nullopt}));
    }
    ASSERT_TRUE(tx->Commit());
  }
  const std::pair<int64_t, size_t> cases[] = {
      {0, 100}, {-3, 100}, {5000, 100}, {1000, 1000}, {7, 7}};
  for (auto [limit, expected] : cases) {
    EXPECT_EQ(svc().List("", limit)->size(), expected) << "limit " << limit;
  }
}

TEST_F(ActivityTest, SnapshotsAreStoredAsCompactJsonAndOmittedWhenAbsent) {
  add("customer", 9, "deleted", json::Json{{"name", "Acme"}, {"id", 9}}, std::nullopt);
  auto rows = svc().List("", 1);
  ASSERT_EQ(rows->size(), 1u);
  const auto& e = (*rows)[0];
  // The keys went in as name, id and come back sorted, without spaces.
  EXPECT_EQ(e.before, R"({"id":9,"name":"Acme"})");
  EXPECT_FALSE(e.after);

  json::Json sent = e;
  // The snapshot travels as a string holding JSON, not as a nested object.
  EXPECT_EQ(sent["before"], R"({"id":9,"name":"Acme"})");
  EXPECT_FALSE(sent.contains("after"));
  // The id 9 was given to the row, yet the JSON form leaves it out.
  EXPECT_FALSE(sent.contains("entityId"));
  EXPECT_EQ(sent["entityType"], "customer");
  EXPECT_EQ(sent["action"], "update");
  EXPECT_TRUE(sent["id"].is_number_integer());
}

TEST_F(ActivityTest, RowWrittenInsideARolledBackTransactionDisappears) {
  {
    // The transaction is never committed; leaving the block rolls it back, and the row goes with
    // it.
    auto tx = database->Begin();
    const Service trail = svc();
    ASSERT_TRUE(logTx(*tx, &trail,
                      {"settings", std::nullopt, "update", "gone", std::nullopt, std::nullopt}));
  }
  EXPECT_TRUE(svc().List("", 10)->empty());
}

TEST_F(ActivityTest, NothingIsWrittenWithoutATrail) {
  {
    auto tx = database->Begin();
    // Without a trail logTx still reports success. The commit that follows rules out a rollback as
    // the reason for the empty list.
    ASSERT_TRUE(logTx(*tx, nullptr,
                      {"settings", std::nullopt, "update", "unseen", std::nullopt, std::nullopt}));
    ASSERT_TRUE(tx->Commit());
  }
  EXPECT_TRUE(svc().List("", 10)->empty());
}

}  // namespace
}  // namespace ledgora::activity
