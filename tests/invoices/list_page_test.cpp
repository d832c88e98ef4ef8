/*
 * Holds ListPage to the answer of List: for the same filter, the pages put end to end must give
 * the same rows in the same order, with the full total on each page. List is the reference, so the
 * tests need no search rules of their own. The databases are filled with random or repeating
 * texts, then changed through transactions, by raw SQL or from a second connection, and searched
 * again. Fixed seeds make a failing case come back on the next run with the same standard library.
 */
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "casefold/casefold.h"
#include "customers/customers.h"
#include "invoices/invoice_fixture.h"

namespace ledgora::invoices::testing {
namespace {

// Pieces of names and numbers from scripts whose folding is not ASCII's:
// Greek final sigma, Cyrillic, CJK, Turkish dotted and dotless i, German
// sharp s, a combining acute accent, and a little plain ASCII.
const std::vector<std::string> kPieces = {
    "Σ", "σ", "ς", "Ωμέγα", "Жук", "жук", "ЖУК", "東京", "株式",      "İ",
    "ı", "i", "I", "ß",     "SS",  "ss",  "ẞ",   "é",    "e\xCC\x81", "É",
    "a", "B", "-", " ",     "0",   "7",   "INV", "x\"y",
};

std::string randomText(std::mt19937& rng, int minPieces, int maxPieces) {
  std::uniform_int_distribution<int> count(minPieces, maxPieces);
  std::uniform_int_distribution<size_t> piece(0, kPieces.size() - 1);
  std::string out;
  // Both bounds are inclusive and count pieces, not characters: one piece such as "株式" already
  // holds two.
  for (int n = count(rng); n > 0; --n) out += kPieces[piece(rng)];
  return out;
}

// A search cut from stored text (in any case) or made up, of one, two or
// three and more characters.
std::string randomSearch(std::mt19937& rng, const std::vector<std::string>& texts) {
  // Drawn twice: one search in four is made up and may match nothing, and of the cut ones one in
  // four is folded at the end. The texts must not be empty, or size() - 1 below would wrap around.
  std::uniform_int_distribution<int> kind(0, 3);
  if (kind(rng) == 0) return randomText(rng, 1, 3);
  const auto& source = texts[std::uniform_int_distribution<size_t>(0, texts.size() - 1)(rng)];
  // Whatever its type suggests, this holds the byte offset at which each character starts: 0 and 2
  // for "éa".
  std::u32string wide;
  for (size_t i = 0; i < source.size();) {  // whole characters only
    size_t len = 1;
    // Bytes of the form 10xxxxxx continue a UTF-8 character. Stepping over them keeps a cut from
    // splitting one and searching for malformed text.
    while (i + len < source.size() && (static_cast<unsigned char>(source[i + len]) & 0xC0) == 0x80)
      ++len;
    wide.push_back(static_cast<char32_t>(i));
    i += len;
  }
  if (wide.empty()) return "x";
  size_t from = std::uniform_int_distribution<size_t>(0, wide.size() - 1)(rng);
  size_t chars = std::uniform_int_distribution<size_t>(1, 5)(rng);
  size_t begin = wide[from];
  // A cut that would run past the last character takes the rest of the text: with offsets 0 and 2,
  // from = 1 and chars = 3 give byte 2 to the end.
  size_t end = from + chars < wide.size() ? wide[from + chars] : source.size();
  std::string cut = source.substr(begin, end - begin);
  return kind(rng) == 1 ? casefold::Fold(cut) : cut;
}

class ListPageTest : public InvoiceTest {
 protected:
  // Customers and invoices with random names and numbers, written as the
  // program writes (through committed transactions), with issue dates
  // drawn from a few days so the order often falls back to the id.
  void buildRandomBooks(std::mt19937& rng) {
    // All rows go in under one transaction. The commit matters to the callers: the random test
    // expects pending() to be 0 after it.
    auto tx = database->Begin();
    ASSERT_TRUE(tx);
    std::vector<int64_t> customerIds;
    for (int i = 0; i < 25; ++i) {
      auto name = randomText(rng, 1, 4);
      if (name.empty() || name == " ") name = "n";
      ASSERT_TRUE((*tx)->Exec(
          "INSERT INTO customers (name, created_at, updated_at) VALUES (?, 't', 't')", name));
      customerIds.push_back((*tx)->LastInsertId());
      // Names and numbers share one pool, so searches cut from it can hit either column. The pool
      // grows with each call, so a test that rebuilds the books has to clear it first.
      texts.push_back(name);
    }
    const char* statuses[] = {"draft", "sent", "paid", "overdue", "void"};
    for (int i = 0; i < 300; ++i) {
      auto number = randomText(rng, 1, 3) + std::to_string(i);
      auto customerId =
          customerIds[std::uniform_int_distribution<size_t>(0, customerIds.size() - 1)(rng)];
      auto day = fmt::format("2024-01-{:02d}", std::uniform_int_distribution<int>(1, 4)(rng));
      ASSERT_TRUE((*tx)->Exec(
          "INSERT INTO invoices (number, customer_id, issue_date, due_date, status, created_at, "
          "updated_at) VALUES (?, ?, ?, ?, ?, 't', 't')",
          number, customerId, day, day, statuses[std::uniform_int_distribution<int>(0, 4)(rng)]));
      texts.push_back(number);
    }
    ASSERT_TRUE(tx->Commit());
    customersInBooks = customerIds;
  }

  std::vector<int64_t> ids(const std::vector<Invoice>& invoices) {
    std::vector<int64_t> out;
    for (const auto& inv : invoices) out.push_back(inv.id);
    return out;
  }

  // Every page size cuts List's answer into the same rows in the same order.
  void expectPagesMatchList(const ListFilter& filter) {
    auto listed = svc.List(filter);
    ASSERT_TRUE(listed) << listed.error().message;
    const auto want = ids(*listed);
    // A limit of 1 puts a page break between all neighbouring rows, 7 often leaves a short last
    // page, and 1000 is the largest size allowed.
    for (int64_t limit : {1, 7, 1000}) {
      std::vector<int64_t> got;
      // The loop ends at the first empty page, not at the total, so a page past the end is asked
      // for too and must still report the full total. With 15 rows and a limit of 7 the offsets
      // are 0, 7, 14 and 21, the last one empty.
      for (int64_t offset = 0;; offset += limit) {
        auto page = svc.ListPage(filter, offset, limit);
        ASSERT_TRUE(page) << page.error().message;
        ASSERT_EQ(page->total, static_cast<int64_t>(want.size())) << "search " << filter.search;
        if (page->invoices.empty()) break;
        for (const auto& inv : page->invoices) got.push_back(inv.id);
      }
      ASSERT_EQ(got, want) << "search \"" << filter.search << "\" status " << filter.status
                           << " customer " << filter.customerId << " limit " << limit;
    }
    // The loop above compares ids alone; comparing one whole row as JSON covers the other fields.
    if (!want.empty()) {
      auto first = svc.ListPage(filter, 0, 1);
      EXPECT_EQ(json::Json(first->invoices.front()), json::Json(listed->front()));
    }
  }

  // The tests expect 0 here after a committed build and more than 0 after raw SQL has changed
  // names or numbers.
  int64_t pending() { return count("SELECT COUNT(*) FROM search_pending"); }

  std::vector<std::string> texts;
  std::vector<int64_t> customersInBooks;
};

TEST_F(ListPageTest, PagesAndSearchesOfARandomDatabaseAreExactlyListsRowsInListsOrder) {
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    // Removes the previous seed's rows and the customer from SetUp. Invoices go first because they
    // refer to customers.
    exec("DELETE FROM invoices; DELETE FROM customers;");
    texts.clear();
    buildRandomBooks(rng);
    ASSERT_EQ(pending(), 0) << "searches of three characters or more must go through the index";
    for (int i = 0; i < 60; ++i) {
      ListFilter filter;
      filter.search = randomSearch(rng, texts);
      // The two remainders mix the filters: i = 0 has neither, 1 has the status, 2 has the
      // customer and 10 has both.
      if (i % 3 == 1) filter.status = "paid";
      if (i % 4 == 2)
        filter.customerId = customersInBooks[static_cast<size_t>(i) % customersInBooks.size()];
      expectPagesMatchList(filter);
    }
    expectPagesMatchList({});
  }
}

TEST_F(ListPageTest, SearchesMatchingThousandsOfInvoicesAreListsRowsInListsOrder) {
  // Enough matches that the list is walked in its order rather than the
  // matches looked up one by one; numbers and names both match.
  const char* names[] = {"Acme Ltd", "ACME Straße", "Other", "ΣΟΦΙΑ"};
  auto tx = database->Begin();
  ASSERT_TRUE(tx);
  for (const char* name : names) {
    ASSERT_TRUE((*tx)->Exec(
        "INSERT INTO customers (name, created_at, updated_at) VALUES (?, 't', 't')", name));
  }
  std::mt19937 rng(11);
  const char* statuses[] = {"draft", "sent", "paid", "overdue", "void"};
  // One number in seven starts with "acme", 429 of the 3000, and the customer ids 1 to 4 get 750
  // invoices each. With three dates, about a thousand invoices share each one, so the order within
  // a date rests on the tie-break.
  for (int i = 0; i < 3000; ++i) {
    auto number = fmt::format("{}-{}", i % 7 == 0 ? "acme" : "INV", i);
    auto day = fmt::format("2024-01-{:02d}", std::uniform_int_distribution<int>(1, 3)(rng));
    ASSERT_TRUE((*tx)->Exec(
        "INSERT INTO invoices (number, customer_id, issue_date, due_date, status, created_at, "
        "updated_at) "
        "VALUES (?, ?, ?, ?, ?, 't', 't')",
        number, 1 + i % 4, day, day, statuses[std::uniform_int_distribution<int>(0, 4)(rng)]));
  }
  ASSERT_TRUE(tx->Commit());
  auto expectPagesAreList = [&] {
    for (const char* search :
         {"acme", "ACME", "inv-", "inv-1", "e", "me", "strasse", "σοφ", "zzz"}) {
      for (ListFilter filter :
           {ListFilter{}, ListFilter{.status = "paid"}, ListFilter{.customerId = 3}}) {
        filter.search = search;
        auto listed = svc.List(filter);
        ASSERT_TRUE(listed);
        for (int64_t limit : {333, 1000}) {
          std::vector<int64_t> got;
          int64_t total = -1;
          // The total is -1 until the first page arrives, so offset == 0 lets the loop start.
          // After that it stops at the total without asking for an empty page; a search without
          // matches ends after one call.
          for (int64_t offset = 0; offset == 0 || offset < total; offset += limit) {
            auto page = svc.ListPage(filter, offset, limit);
            ASSERT_TRUE(page) << page.error().message;
            total = page->total;
            for (const auto& inv : page->invoices) got.push_back(inv.id);
          }
          EXPECT_EQ(got, ids(*listed)) << "search " << search << " status " << filter.status
                                       << " customer " << filter.customerId << " limit " << limit;
        }
      }
    }
  };
  expectPagesAreList();
  // Another program deletes a customer and leaves its invoices behind: List
  // no longer shows them, whatever their numbers match.
  exec("PRAGMA foreign_keys = OFF; DELETE FROM customers WHERE id = 3; PRAGMA foreign_keys = ON;");
  expectPagesAreList();
}

TEST_F(ListPageTest, RowsChangedBehindTheProgramsBackAreStillFoundExactly) {
  std::mt19937 rng(7);
  buildRandomBooks(rng);
  // Another program (the sqlite3 tool, a script) renames and renumbers
  // without folding anything into the index.
  exec(
      "UPDATE customers SET name = 'Zoë Straße' WHERE id = (SELECT customer_id FROM invoices ORDER "
      "BY id LIMIT 1);"
      "UPDATE invoices SET number = 'ΣΟΦΙΑ-1' WHERE id = (SELECT MAX(id) FROM invoices);"
      "INSERT INTO customers (name, created_at, updated_at) VALUES (CAST(X'C3A9C3' AS TEXT) || "
      "'abc', 't', 't');");
  // Guards the test itself: with nothing pending, the searches below would say nothing about rows
  // the index has not taken in.
  ASSERT_GT(pending(), 0);
  for (const char* search : {"STRASSE", "zoë", "σοφια", "ΣΟΦΙΑ-1", "abc", "é", "ss"}) {
    expectPagesMatchList({.search = search});
  }
  // The renamed customer may have several invoices, so its count is left open. The new number was
  // given to one invoice and no random piece contains "φ", so that count is exactly 1.
  auto renamed = svc.ListPage({.search = "strasse"}, 0, 1000);
  ASSERT_TRUE(renamed);
  EXPECT_GT(renamed->total, 0);
  auto renumbered = svc.ListPage({.search = "σοφια"}, 0, 1000);
  ASSERT_TRUE(renumbered);
  EXPECT_EQ(renumbered->total, 1);
}

TEST_F(ListPageTest, ASearchReadAgainAfterAnotherProgramsCommitSeesTheChange) {
  std::mt19937 rng(5);
  buildRandomBooks(rng);
  // Searches of one, two and four characters, on both sides of the three from which the index is
  // used. No random piece contains a "q", so all of them match nothing at first.
  const std::vector<ListFilter> filters = {
      {.search = "q"}, {.search = "qu"}, {.search = "quux"}, {.status = "sent", .search = "quux"}};
  for (const auto& filter : filters) expectPagesMatchList(filter);
  // A separate Db on the same file, so the service's own database object takes no part in the
  // commit.
  auto other = db::Db::OpenFile(database->Path());
  ASSERT_TRUE(other);
  // SQLite keeps this setting per connection, so the new one needs its own.
  ASSERT_TRUE((*other)->Read([](db::Conn& c) { return c.ExecScript("PRAGMA foreign_keys = 1"); }));
  auto tx = (*other)->Begin();
  ASSERT_TRUE(tx);
  ASSERT_TRUE(
      (*tx)->Exec("INSERT INTO invoices (number, customer_id, issue_date, due_date, status, "
                  "created_at, updated_at) "
                  "VALUES ('QUUX-1', ?, '2024-01-02', '2024-01-02', 'sent', 't', 't')",
                  customersInBooks.front()));
  ASSERT_TRUE(tx->Commit());
  for (const auto& filter : filters) {
    expectPagesMatchList(filter);
    auto page = svc.ListPage(filter, 0, 1000);
    ASSERT_TRUE(page);
    // Agreement with List is not enough here, as both could give the same outdated answer. An
    // outdated total would be 0.
    EXPECT_EQ(page->total, 1) << "search " << filter.search << " status " << filter.status;
  }
}

TEST_F(ListPageTest, PagesOutsideTheirBoundsAreRefused) {
  struct Case {
    int64_t offset, limit;
    const char* message;
  };
  // 0 and 1001 are the nearest sizes outside the allowed range; the call further down uses 1000
  // and is accepted.
  for (const auto& c : std::vector<Case>{{-1, 10, "the page offset cannot be negative"},
                                         {0, 0, "a page holds 1 to 1000 rows"},
                                         {0, 1001, "a page holds 1 to 1000 rows"}}) {
    expectError(svc.ListPage({}, c.offset, c.limit), c.message);
  }
  create();
  // An offset past the end is no error: with one invoice, offset 5 gives an empty array and a
  // total of 1, so a caller can tell it from an empty list.
  auto past = svc.ListPage({}, 5, 1000);
  ASSERT_TRUE(past);
  EXPECT_EQ(past->total, 1);
  EXPECT_TRUE(past->invoices.empty());
  EXPECT_EQ(json::Json(*past).dump(), R"({"invoices":[],"total":1})");
}

}  // namespace
}  // namespace ledgora::invoices::testing
