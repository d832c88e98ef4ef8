// The paged credit note list with its filters and search, and the credit
// notes as a CSV file.
#include "credit_note_fixture.h"
#include "exports/exports.h"

namespace ledgora::creditnotes {
namespace {

using invoices::testing::line;
using testing::creditLine;

// Holds two customers with one invoice each and two credit notes per invoice, one issued and one
// draft. Each filter therefore picks a different pair, and combining two filters can narrow the
// list to a single note.
class ListTest : public testing::CreditNoteTest {
 protected:
  // Invoices INV-0001 (Acme Ltd) and INV-0002 (Ștefan Ionescu SRL); credit
  // notes CN-0001 .. CN-0004, dated in the order 2, 4, 1, 3.
  void SetUp() override {
    CreditNoteTest::SetUp();
    acmeInvoice = create("sent", {line("Work", "1", "1000")}).invoice.id;
    auto in = input("sent", {line("Lucru", "1", "1000")});
    // The customer's id is kept in the fixture as well, for the filter cases.
    in.customerId = stefan = addCustomer("Ștefan Ionescu SRL");
    stefanInvoice = create(in).invoice.id;
    // Dates deliberately disagree with the order of creation. Newest first gives 3, 1, 4, 2, which
    // sorting by number or id could not produce.
    add(acmeInvoice, "2024-04-03", true);
    add(stefanInvoice, "2024-04-01", false);
    add(acmeInvoice, "2024-04-05", false);
    add(stefanInvoice, "2024-04-02", true);
  }
  void add(int64_t invoiceId, const std::string& date, bool issue) {
    auto in = partial(invoiceId, {creditLine("Part", "1", "10")});
    in.issueDate = date;
    auto made = draft(in);
    // The parameter hides the inherited method of the same name, hence this->.
    if (issue) this->issue(made.creditNote.id);
  }
  // Reduces a page to its numbers, so that tests compare order and content at once. On failure it
  // records the error, returns an empty list and leaves total untouched.
  std::vector<std::string> numbers(const ListFilter& filter, int64_t offset = 0, int64_t limit = 50,
                                   int64_t* total = nullptr) {
    auto page = notes.ListPage(filter, offset, limit);
    EXPECT_TRUE(page) << page.error().message;
    std::vector<std::string> out;
    if (!page) return out;
    if (total) *total = page->total;
    for (const auto& cn : page->creditNotes) out.push_back(cn.number);
    return out;
  }
  using Numbers = std::vector<std::string>;
  int64_t acmeInvoice = 0, stefanInvoice = 0, stefan = 0;
};

TEST_F(ListTest, FiltersAndSearchesNewestFirst) {
  struct Case {
    const char* name;
    ListFilter filter;
    Numbers expected;
  };
  // Search covers the note's own number, the invoice's number and the customer's name, ignoring
  // case and surrounding spaces. Conditions add up: "issued" leaves 1 and 4, "ionescu" leaves 4
  // and 2, so together only CN-0004 remains.
  const Case cases[] = {
      {"everything, newest first", {}, {"CN-0003", "CN-0001", "CN-0004", "CN-0002"}},
      {"issued", {.status = "issued"}, {"CN-0001", "CN-0004"}},
      {"drafts", {.status = "draft"}, {"CN-0003", "CN-0002"}},
      {"one customer", {.customerId = stefan}, {"CN-0004", "CN-0002"}},
      {"one invoice", {.invoiceId = acmeInvoice}, {"CN-0003", "CN-0001"}},
      {"invoice and status", {.status = "draft", .invoiceId = acmeInvoice}, {"CN-0003"}},
      {"own number, any case", {.search = " cn-0004 "}, {"CN-0004"}},
      {"invoice number", {.search = "inv-0002"}, {"CN-0004", "CN-0002"}},
      {"customer name, folded", {.search = "ȘTEFAN"}, {"CN-0004", "CN-0002"}},
      {"customer name, part", {.search = "acme"}, {"CN-0003", "CN-0001"}},
      {"search within a filter", {.status = "issued", .search = "ionescu"}, {"CN-0004"}},
      {"nothing matches", {.search = "zzz"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(numbers(c.filter), c.expected);
  }
}

TEST_F(ListTest, PagesCountEverythingTheFilterAnswers) {
  struct Case {
    const char* search;
    int64_t offset, limit;
    Numbers expected;
    int64_t total;
  };
  // The total counts matches before paging: "acme" finds two notes, and offset 1 leaves one on the
  // page with the total still 2. An offset equal to the total gives an empty page, not an error.
  const Case cases[] = {
      {"", 0, 2, {"CN-0003", "CN-0001"}, 4}, {"", 2, 2, {"CN-0004", "CN-0002"}, 4},
      {"", 3, 10, {"CN-0002"}, 4},           {"", 4, 10, {}, 4},
      {"cn-", 1, 1, {"CN-0001"}, 4},         {"acme", 1, 5, {"CN-0001"}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.expected));
    // Starts at a value no count can have, so a total that was never filled in fails the check.
    int64_t total = -1;
    EXPECT_EQ(numbers({.search = c.search}, c.offset, c.limit, &total), c.expected);
    EXPECT_EQ(total, c.total);
  }
  EXPECT_FALSE(notes.ListPage({}, -1, 10));
  EXPECT_FALSE(notes.ListPage({.search = std::string(201, 'x')}, 0, 10));
}

TEST_F(ListTest, TheExportHoldsEveryCreditNoteNewestFirstWithFormulasDisarmed) {
  // Written straight into the table to give one row a formula, a comma and quotes.
  exec(
      "UPDATE credit_notes SET reason = '=HYPERLINK(\"x\")', notes = 'a, \"b\"' "
      "WHERE number = 'CN-0003'");
  auto csv = exports::Service{database}.CreditNotesCSV();
  ASSERT_TRUE(csv) << csv.error().message;
  // The expected text uses one stamp for all times, so it relies on the fixture's clock giving the
  // same timestamp throughout.
  const std::string stamp = dayClock.Timestamp();
  // The formula gets a leading apostrophe, and fields with quotes or commas are quoted with inner
  // quotes doubled. Drafts have an empty issued_at, so the CN-0002 row has four commas before its
  // first stamp where issued rows have three.
  const std::string expected =
      "id,number,invoice_id,invoice_number,customer_name,issue_date,currency,status,subtotal,"
      "tax_total,total,amount_refunded,reason,notes,issued_at,created_at,updated_at\n"
      "3,CN-0003,1,INV-0001,Acme Ltd,2024-04-05,USD,draft,10,0,10,0,\"'=HYPERLINK(\"\"x\"\")\","
      "\"a, \"\"b\"\"\",," +
      stamp + "," + stamp +
      "\n"
      "1,CN-0001,1,INV-0001,Acme Ltd,2024-04-03,USD,issued,10,0,10,0,,," +
      stamp + "," + stamp + "," + stamp +
      "\n"
      "4,CN-0004,2,INV-0002,Ștefan Ionescu SRL,2024-04-02,USD,issued,10,0,10,0,,," +
      stamp + "," + stamp + "," + stamp +
      "\n"
      "2,CN-0002,2,INV-0002,Ștefan Ionescu SRL,2024-04-01,USD,draft,10,0,10,0,,,," +
      stamp + "," + stamp + "\n";
  EXPECT_EQ(*csv, expected);
}

}  // namespace
}  // namespace ledgora::creditnotes
