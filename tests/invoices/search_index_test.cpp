/*
 * Compares the stored full-text index with the invoices and customers tables after creates, a
 * rename, deletes and rollbacks. rows() dumps a query as text, split() cuts such a dump back into
 * fields, and expectIndexFollowsTheTables() folds the table text itself and demands the same dump
 * from the index. found() then asks through the invoice service, so a customer's name counts only
 * through that customer's invoices.
 */
#include <string>

#include <gtest/gtest.h>

#include "casefold/casefold.h"
#include "customers/customers.h"
#include "db/search_index.h"
#include "invoices/invoice_fixture.h"

namespace ledgora::invoices::testing {
namespace {

class SearchIndexTest : public InvoiceTest {
 protected:
  // people works on the fixture's own database and log, so its writes and svc's meet in the same
  // index; the base setup runs first because those members belong to it.
  void SetUp() override {
    InvoiceTest::SetUp();
    people.db = database;
    people.activity = &activityLog;
  }

  // Reads exactly four columns a row, which is why shorter queries pad with ''. A row becomes
  // "7|INV-0001||" and a newline.
  std::string rows(const std::string& sql) {
    return database->Read([&](db::Conn& c) {
      std::string out;
      auto st = c.Prepare(sql);
      EXPECT_TRUE(st) << st.error().message;
      while (*st->Step()) {
        for (int i = 0; i < 4; ++i) out += (i ? "|" : "") + st->Text(i);
        out += "\n";
      }
      return out;
    });
  }

  // The index as stored, beside what it must hold: every row's searched
  // text folded by the program's own folding, nothing else, nothing waiting.
  void expectIndexFollowsTheTables() {
    std::string invoicesWant, customersWant;
    for (const auto& line : split(rows("SELECT id, number, '', '' FROM invoices ORDER BY id"))) {
      invoicesWant += line.id + "|" + casefold::Fold(line.a) + "||\n";
    }
    for (const auto& line : split(rows("SELECT id, name, coalesce(code, ''), coalesce(email, '') "
                                       "FROM customers ORDER BY id"))) {
      customersWant += line.id + "|" + casefold::Fold(line.a) + "|" + casefold::Fold(line.b) + "|" +
                       casefold::Fold(line.c) + "\n";
    }
    EXPECT_EQ(rows("SELECT rowid, number, '', '' FROM invoice_search ORDER BY rowid"),
              invoicesWant);
    EXPECT_EQ(
        rows("SELECT rowid, name, coalesce(code, ''), coalesce(email, '') FROM customer_search "
             "ORDER BY rowid"),
        customersWant);
    EXPECT_EQ(count("SELECT COUNT(*) FROM search_pending"), 0);
    // The selects above see the stored column text; these special inserts add no row but make
    // SQLite check the full-text structures, and the statement fails if they are inconsistent.
    exec(
        "INSERT INTO invoice_search (invoice_search) VALUES ('integrity-check');"
        "INSERT INTO customer_search (customer_search) VALUES ('integrity-check');");
  }

  struct Row {
    std::string id, a, b, c;
  };
  // Depends on the form rows() writes: a newline after every row, and no '|' or newline inside a
  // value. "7|Acme|a1|x" gives id 7, a Acme, b a1, c x.
  static std::vector<Row> split(const std::string& text) {
    std::vector<Row> out;
    size_t start = 0;
    while (start < text.size()) {
      auto end = text.find('\n', start);
      auto line = text.substr(start, end - start);
      Row r;
      std::string* fields[] = {&r.id, &r.a, &r.b, &r.c};
      size_t from = 0;
      for (int i = 0; i < 4; ++i) {
        // The last field has no bar to look for and takes the rest of the line; from then wraps to
        // 0, but the loop is over.
        auto bar = i < 3 ? line.find('|', from) : std::string::npos;
        *fields[i] = line.substr(from, bar - from);
        from = bar + 1;
      }
      out.push_back(r);
      start = end + 1;
    }
    return out;
  }

  // Gives the page's total, not its row count, or -1 after a failure, which no expected count can
  // equal.
  int64_t found(const std::string& search) {
    auto page = svc.ListPage({.search = search}, 0, 1000);
    EXPECT_TRUE(page) << page.error().message;
    return page ? page->total : -1;
  }

  customers::Service people;
};

TEST_F(SearchIndexTest, EveryKindOfWriteIsFoldedIntoTheIndexByItsOwnCommit) {
  auto istanbul =
      people.Create({.code = "İST-1", .name = "İSTANBUL Straße", .email = "Ops@Example.test"});
  ASSERT_TRUE(istanbul);
  auto made = svc.Create([&] {
    auto in = input();
    in.customerId = istanbul->id;
    return in;
  }());
  ASSERT_TRUE(made);
  expectIndexFollowsTheTables();
  EXPECT_EQ(found("istanbul strasse"), 1);

  // The invoice is untouched here: it must drop out under the old name and turn up under the new
  // one through the customer's write alone.
  ASSERT_TRUE(people.Update(istanbul->id, {.name = "Ωμέγα ΣΟΦΙΑ"}));  // a rename
  expectIndexFollowsTheTables();
  EXPECT_EQ(found("istanbul"), 0);
  EXPECT_EQ(found("σοφια"), 1);

  {  // recurring generation creates inside a transaction of its own
    auto tx = database->Begin();
    ASSERT_TRUE(tx);
    ASSERT_TRUE(CreateTx(*tx, &activityLog, *svc.clock, input()));
    ASSERT_TRUE(tx->Commit());
  }
  expectIndexFollowsTheTables();

  ASSERT_TRUE(svc.Delete(made->invoice.id));
  ASSERT_TRUE(people.Delete(people.Create({.name = "Passing Through"})->id));
  expectIndexFollowsTheTables();
  EXPECT_EQ(found("σοφια"), 0);
  EXPECT_EQ(found("passing"), 0);
}

TEST_F(SearchIndexTest, AChangeThatIsRolledBackLeavesTheIndexAsItWas) {
  create();
  const auto before = rows("SELECT rowid, number, '', '' FROM invoice_search") +
                      rows("SELECT rowid, name, code, email FROM customer_search");
  {
    auto tx = database->Begin();
    ASSERT_TRUE(tx);
    ASSERT_TRUE((*tx)->Exec("UPDATE customers SET name = 'Renamed' WHERE id = ?", customer));
    ASSERT_TRUE(CreateTx(*tx, &activityLog, *svc.clock, input()));
    // Syncs by hand inside the transaction, so that the rollback has index work to undo and not
    // just table rows.
    ASSERT_TRUE(db::search::SyncTx(tx->conn()));
  }  // never committed
  // A create that fails part-way (unknown customer) rolls back too.
  auto refused = input();
  refused.customerId = 999;
  ASSERT_FALSE(svc.Create(refused));

  EXPECT_EQ(rows("SELECT rowid, number, '', '' FROM invoice_search") +
                rows("SELECT rowid, name, code, email FROM customer_search"),
            before);
  expectIndexFollowsTheTables();
  EXPECT_EQ(found("renamed"), 0);
  EXPECT_EQ(found("acme"), 1);
}

}  // namespace
}  // namespace ledgora::invoices::testing
