/*
 * Checks the paged customer listing against the unpaged one, which serves as the reference for
 * both membership and order. A helper walks the pages of one filter at several page sizes and
 * requires the joined ids to equal the full list. One test feeds it random multilingual customers
 * and many searches. The other edits the database through a second connection and also checks
 * fixed match counts, because agreement alone would miss an error that both calls share.
 */
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/text.h"
#include "casefold/casefold.h"
#include "customers/customers.h"
#include "support/db_fixture.h"

namespace ledgora::customers {
namespace {

// Name, code and e-mail pieces whose folding is not ASCII's, and names
// that tie under NOCASE so the order leans on the id.
const std::vector<std::string> kPieces = {"Σοφία", "ΣΟΦΊΑ", "ς",    "Жук", "東京", "İ",
                                          "ı",     "I",     "ß",    "SS",  "é",    "e\xCC\x81",
                                          "acme",  "ACME",  "Acme", "-",   " ",    "7"};

// Joins 1 to maxPieces whole pieces, drawn with repeats, so the result is never empty and stays
// valid UTF-8.
std::string randomText(std::mt19937& rng, int maxPieces) {
  std::string out;
  for (int n = std::uniform_int_distribution<int>(1, maxPieces)(rng); n > 0; --n) {
    out += kPieces[std::uniform_int_distribution<size_t>(0, kPieces.size() - 1)(rng)];
  }
  return out;
}

class CustomerListPageTest : public testing::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    // Built after the base set-up has run, since it takes the fixture's database.
    svc = Service{database, nullptr};
  }

  // Returns ids in the order List gives them. A failed List is recorded with EXPECT, as ASSERT
  // cannot be used in a function that returns a value, and yields an empty vector.
  std::vector<int64_t> listedIds(const ListFilter& filter) {
    auto listed = svc.List(filter);
    EXPECT_TRUE(listed) << listed.error().message;
    std::vector<int64_t> out;
    if (listed)
      for (const auto& c : *listed) out.push_back(c.id);
    return out;
  }

  void expectPagesMatchList(const ListFilter& filter) {
    const auto want = listedIds(filter);
    // Limit 1 puts a page break between all rows, while 1000 holds any list made here in one page.
    for (int64_t limit : {1, 6, 1000}) {
      std::vector<int64_t> got;
      for (int64_t offset = 0;; offset += limit) {
        auto page = svc.ListPage(filter, offset, limit);
        ASSERT_TRUE(page) << page.error().message;
        // Checked before the empty-page exit, so a page past the end must still report the full
        // total.
        ASSERT_EQ(page->total, static_cast<int64_t>(want.size())) << "search " << filter.search;
        if (page->customers.empty()) break;
        for (const auto& c : page->customers) got.push_back(c.id);
      }
      ASSERT_EQ(got, want) << "search \"" << filter.search << "\" archived "
                           << filter.includeArchived << " limit " << limit;
    }
  }

  Service svc;
};

TEST_F(CustomerListPageTest, PagesAndSearchesOfRandomCustomersAreExactlyListsRowsInListsOrder) {
  // The fixed seed repeats the same draws on every run, so a failure can be reproduced.
  std::mt19937 rng(11);
  std::vector<std::string> texts;
  for (int i = 0; i < 150; ++i) {
    CreateInput in;
    in.name = randomText(rng, 3);
    // Draws made only of spaces, such as two " " pieces, would leave a blank name.
    if (text::Trim(in.name).empty()) in.name = "x";
    // The trailing index keeps codes distinct even when the same pieces are drawn twice.
    if (i % 3 == 0) in.code = randomText(rng, 2) + std::to_string(i);
    if (i % 2 == 0) in.email = "Billing" + std::to_string(i) + "@Example.test";
    auto made = svc.Create(in);
    ASSERT_TRUE(made) << made.error().message;
    if (i % 5 == 0) ASSERT_TRUE(svc.SetArchived(made->id, true));
    texts.push_back(made->name);
    if (made->code) texts.push_back(*made->code);
  }
  std::vector<std::string> searches = {"",      " ",     "a",        "é",       "ss",
                                       "SS",    "ß",     "7@",       "example", "BILLING1",
                                       "ΣΟΦΙΑ", "σοφία", "istanbul", "\"acme"};
  for (int i = 0; i < 40; ++i) {  // cuts of stored text, in any case
    const auto& t = texts[std::uniform_int_distribution<size_t>(0, texts.size() - 1)(rng)];
    auto cut = t.substr(0, std::uniform_int_distribution<size_t>(1, t.size())(rng));
    // The cut counts bytes, so it can split a character: 4 bytes of "東京" end one byte into the
    // second one. Such cuts are skipped.
    if (!text::IsValidUtf8(cut)) continue;
    // Odd rounds search the folded form and even rounds the stored form.
    searches.push_back(i % 2 ? casefold::Fold(cut) : cut);
  }
  for (const auto& search : searches) {
    for (bool archived : {false, true}) expectPagesMatchList({archived, search});
  }
}

// Searches of one or two characters read the index's folded text; rows
// another program changed are not folded in yet, and their stale text
// must neither find them nor hide them.
TEST_F(CustomerListPageTest, SearchesFindRowsAnotherProgramChangedByTheirLiveText) {
  for (const char* name : {"Zeta Ltd", "Øresund", "Plain"}) {
    CreateInput in;
    in.name = name;
    ASSERT_TRUE(svc.Create(in));
  }
  // Searched once before, so what the program keeps between searches must
  // not hide the change.
  for (const char* search : {"z", "ze", "y", "ø", "ss", "ß", "ž", "žo", "q", "é", "L"}) {
    expectPagesMatchList({false, search});
  }
  auto other = db::Db::OpenFile(database->Path());
  ASSERT_TRUE(other);
  auto exec = [&](const char* sql) {
    auto done = (*other)->Read([&](db::Conn& c) { return c.ExecScript(sql); });
    ASSERT_TRUE(done) << done.error().message;
  };
  // Plain SQL from another program, outside this one's transactions, as the
  // sqlite3 tool writes.
  exec(
      "UPDATE customers SET name = 'Yolo' WHERE name = 'Zeta Ltd';"
      "UPDATE customers SET email = 'ß@x.test' WHERE name = 'Plain';"
      "INSERT INTO customers (name, created_at, updated_at) VALUES ('ŽOFIE', 't', 't');"
      "INSERT INTO customers (name, created_at, updated_at) "
      "VALUES (CAST(X'C3A9C3' AS TEXT) || 'q', 't', 't');"
      "DELETE FROM customers WHERE name = 'Øresund';");
  // Proves that changes are still waiting when the searches run; otherwise the cases below would
  // not exercise stale text. A failed read counts as 0 and stops the test too.
  auto count = database->Read([](db::Conn& c) -> Result<int64_t> {
    auto st = TRY(c.Query("SELECT COUNT(*) FROM search_pending"));
    TRY(st.Step());
    return st.Int(0);
  });
  ASSERT_GT(count.value_or(0), 0);
  // Counts follow from the four rows left: "L" finds Yolo and Plain, "ss" finds Plain because the
  // ß in its e-mail folds to ss, and "z" finds nothing because ž is a different letter. "q" must
  // be found after the stray byte C3 that makes its name malformed UTF-8.
  struct Case {
    const char* search;
    int64_t found;
  } cases[] = {{"z", 0}, {"ze", 0}, {"y", 1}, {"ø", 0}, {"ss", 1}, {"ß", 1},
               {"ž", 1}, {"žo", 1}, {"q", 1}, {"é", 1}, {"L", 2}};
  for (const auto& c : cases) {
    auto page = svc.ListPage({false, c.search}, 0, 100);
    ASSERT_TRUE(page) << page.error().message;
    EXPECT_EQ(page->total, c.found) << c.search;
    expectPagesMatchList({false, c.search});
  }
}

}  // namespace
}  // namespace ledgora::customers
