/*
 * Tests customer account statements by writing rows straight into a test database, generating a
 * statement for a date range and comparing its balances and lines as text. Rows dated before the
 * range fold into the opening balance, rows inside it become lines with a running balance, and
 * later rows leave no trace. The insert helpers return row ids, so a customer must exist before
 * its invoices, and an invoice before its payments and credit notes. One test recomputes random
 * histories with big decimals and expects the same text. Rendering, error messages and the JSON
 * forms are checked as well.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include <fmt/format.h>

#include "dates/dates.h"
#include "decimal/decimal.h"
#include "statements/statements.h"
#include "support/db_fixture.h"

namespace ledgora::statements {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Histories are written with plain SQL so the statement is checked against
// rows exactly as stored, independent of the invoice service.
class StatementsTest : public testing::DbTest {
 protected:
  // ASSERT_TRUE leaves only this helper when the script fails; the calling test is marked as
  // failed but runs on.
  void exec(const std::string& sql) {
    auto done = database->Read([&](db::Conn& c) { return c.ExecScript(sql); });
    ASSERT_TRUE(done) << done.error().message;
  }

  // The currency given here becomes the statement's currency, so it decides which invoices are
  // counted. A missing email or address is stored as null and must show up in the statement as
  // empty text.
  int64_t customer(const std::string& name, const std::string& currency = "USD",
                   std::optional<std::string> email = std::nullopt,
                   std::optional<std::string> address = std::nullopt) {
    // The text 'T' merely fills the timestamp columns; no expectation looks at them.
    return insert(
        "INSERT INTO customers (name, email, billing_address, default_currency_code, "
        "created_at, updated_at) VALUES (?, ?, ?, ?, 'T', 'T')",
        name, email, address, currency);
  }

  // The due date is set to the issue date. The total is bound as text, which lets tests store
  // spellings such as "0.20" or unreadable ones such as "12,50".
  int64_t invoice(int64_t customerId, const std::string& number, const std::string& issued,
                  const std::string& total, const std::string& status = "sent",
                  const std::string& currency = "USD") {
    return insert(
        "INSERT INTO invoices (number, customer_id, issue_date, due_date, currency_code, "
        "status, total, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, 'T', 'T')",
        number, customerId, issued, issued, currency, status, total);
  }

  // This insert writes the payment alone and leaves the invoice's status as the test gave it, so a
  // test that wants a paid invoice passes "paid" itself.
  int64_t payment(int64_t invoiceId, const std::string& date, const std::string& amount,
                  std::optional<std::string> method = std::nullopt,
                  std::optional<std::string> reference = std::nullopt) {
    return insert(
        "INSERT INTO invoice_payments (invoice_id, payment_date, amount, method, "
        "reference, created_at) VALUES (?, ?, ?, ?, ?, 'T')",
        invoiceId, date, amount, method, reference);
  }

  // The customer and currency are copied from the invoice by the SELECT, so a note cannot disagree
  // with its invoice. An invoiceId that matches no row makes the SELECT empty and inserts nothing,
  // without an SQL error.
  int64_t creditNote(int64_t invoiceId, const std::string& number, const std::string& issued,
                     const std::string& total, const std::string& status = "issued") {
    return insert(
        "INSERT INTO credit_notes (number, invoice_id, customer_id, issue_date, currency_code, "
        "status, total, created_at, updated_at) SELECT ?, id, customer_id, ?, currency_code, ?, "
        "?, 'T', 'T' FROM invoices WHERE id = ?",
        number, issued, status, total, invoiceId);
  }

  // A refund hangs on a credit note rather than on an invoice; its customer and currency are
  // reached through the note.
  int64_t refund(int64_t creditNoteId, const std::string& date, const std::string& amount,
                 std::optional<std::string> method = std::nullopt,
                 std::optional<std::string> reference = std::nullopt) {
    return insert(
        "INSERT INTO credit_note_refunds (credit_note_id, refund_date, amount, method, "
        "reference, created_at) VALUES (?, ?, ?, ?, ?, 'T')",
        creditNoteId, date, amount, method, reference);
  }

  // The arguments bind to the question marks in the order they stand in the SQL text, so a WHERE
  // value at the end of the statement comes last.
  template <class... Args>
  int64_t insert(const std::string& sql, const Args&... args) {
    // The insert and the id lookup share one callback and so one connection; the last id belongs
    // to the connection that did the insert.
    auto id = database->Read([&](db::Conn& c) -> Result<int64_t> {
      TRY(c.Exec(sql, args...));
      return c.LastInsertId();
    });
    // A fatal assertion can't be used in a function that returns a value, so a failed insert is
    // recorded here and the id falls back to 0.
    EXPECT_TRUE(id) << id.error().message;
    return id.value_or(0);
  }

  // The null second argument means there is no renderer, so this service can generate statements
  // but any rendering through it is refused.
  Service svc() { return Service{database, nullptr}; }

  // For statements that are expected to succeed: a failure is recorded and an empty Statement
  // returned, so the caller's own checks still run. Tests of refusals call Generate on the service
  // directly to see the error.
  Statement generate(int64_t customerId, const std::string& from, const std::string& to) {
    auto st = svc().Generate({customerId, from, to});
    EXPECT_TRUE(st) << st.error().message;
    return st.value_or(Statement{});
  }
};

// One line as "date | reference | description | direction | debit | credit | running".
std::vector<std::string> rows(const Statement& st) {
  std::vector<std::string> out;
  for (const auto& l : st.lines) {
    // The money side that doesn't apply is empty text, which leaves two spaces between the bars: a
    // debit of 100 reads "| debit | 100 |  | 140".
    out.push_back(l.date + " | " + l.reference + " | " + l.description + " | " + l.direction +
                  " | " + l.debit + " | " + l.credit + " | " + l.runningBalance);
  }
  return out;
}

TEST_F(StatementsTest, CustomerWithoutActivityGetsZeroBalancesAndAnEmptyListOfLines) {
  auto id = customer("Quiet Ltd", "GBP");
  auto st = generate(id, "2024-01-01", "2024-12-31");
  EXPECT_EQ(st.customerId, id);
  EXPECT_EQ(st.customerName, "Quiet Ltd");
  // The stored nulls come out as empty strings.
  EXPECT_EQ(st.customerEmail, "");
  EXPECT_EQ(st.customerAddress, "");
  EXPECT_EQ(st.currencyCode, "GBP");
  EXPECT_EQ(st.fromDate, "2024-01-01");
  EXPECT_EQ(st.toDate, "2024-12-31");
  EXPECT_EQ(st.openingBalance, "0");
  EXPECT_EQ(st.totalDebits, "0");
  EXPECT_EQ(st.totalCredits, "0");
  EXPECT_EQ(st.closingBalance, "0");
  EXPECT_EQ(st.otherCurrencyInvoices, 0);
  EXPECT_THAT(st.lines, IsEmpty());
  // The generation time changes from run to run, so only its format is checked.
  EXPECT_TRUE(dates::ParseTimestamp(st.generatedAt)) << st.generatedAt;

  // With no lines the JSON must still hold an empty array, not null, so that a reader can loop
  // over it without a special case.
  json::Json j = st;
  EXPECT_TRUE(j["lines"].is_array());
  EXPECT_TRUE(j["lines"].empty());
  EXPECT_EQ(j["openingBalance"], "0");
}

TEST_F(StatementsTest, InvoicePaidOnItsIssueDayShowsTheDebitBeforeTheCredit) {
  auto c = customer("Acme", "USD", "billing@acme.test", "1 Road\nTown");
  // Dated before March, so it appears only as the opening balance of 40.
  invoice(c, "INV-1", "2024-02-20", "40");
  auto inv = invoice(c, "INV-2", "2024-03-10", "100");
  // Invoice and payment share a date, so the date can't order them. The debit has to come first:
  // 40 + 100 = 140, then 140 - 100 = 40; the other way round the running balance would dip to -60.
  payment(inv, "2024-03-10", "100", "cash", "R-1");

  auto st = generate(c, "2024-03-01", "2024-03-31");
  EXPECT_EQ(st.customerEmail, "billing@acme.test");
  EXPECT_EQ(st.customerAddress, "1 Road\nTown");
  EXPECT_EQ(st.openingBalance, "40");
  EXPECT_THAT(
      rows(st),
      ElementsAre("2024-03-10 | INV-2 | Invoice INV-2 | debit | 100 |  | 140",
                  "2024-03-10 | R-1 | Payment for invoice INV-2 (cash) | credit |  | 100 | 40"));
  EXPECT_EQ(st.closingBalance, "40");
}

TEST_F(StatementsTest, PaymentInRangeForAnEarlierInvoiceIsACreditAndTheInvoiceIsInTheOpening) {
  auto c = customer("Acme");
  // The invoice lies before February, so it gets no line of its own, yet the payment made in
  // February still does. A payment is placed by its own date, not by that of its invoice.
  auto jan = invoice(c, "INV-1", "2024-01-15", "250");
  payment(jan, "2024-01-20", "50");   // before the range: lowers the opening balance
  payment(jan, "2024-02-10", "120");  // in the range
  payment(jan, "2024-03-01", "80");   // after it: nowhere
  invoice(c, "INV-2", "2024-03-02", "999");

  auto st = generate(c, "2024-02-01", "2024-02-29");
  // 250 invoiced less the 50 paid in January; the February payment of 120 then leaves 80.
  EXPECT_EQ(st.openingBalance, "200");
  EXPECT_THAT(rows(st),
              ElementsAre("2024-02-10 |  | Payment for invoice INV-1 | credit |  | 120 | 80"));
  EXPECT_EQ(st.totalDebits, "0");
  EXPECT_EQ(st.totalCredits, "120");
  EXPECT_EQ(st.closingBalance, "80");
}

TEST_F(StatementsTest, DraftAndVoidInvoicesNeverCountWhileOverdueAndPaidOnesDo) {
  // The amounts of the rows that must not count are all different, so a wrong balance points to
  // the row that slipped in.
  auto c = customer("Acme");
  // Before the range.
  invoice(c, "OLD-DRAFT", "2024-01-05", "1000", "draft");
  auto oldVoid = invoice(c, "OLD-VOID", "2024-01-06", "2000", "void");
  invoice(c, "OLD-OVERDUE", "2024-01-07", "30", "overdue");
  // A payment on a void invoice cannot be made through the program, but a
  // stray row must still stay out of the books.
  payment(oldVoid, "2024-01-08", "500");
  // This one falls inside the range, so it would show as a credit line if payments were read
  // without looking at the status of their invoice.
  payment(oldVoid, "2024-02-03", "600");
  // In the range.
  invoice(c, "NEW-DRAFT", "2024-02-02", "4000", "draft");
  invoice(c, "NEW-VOID", "2024-02-02", "8000", "void");
  auto paid = invoice(c, "NEW-PAID", "2024-02-04", "70", "paid");
  payment(paid, "2024-02-05", "70", "eft");

  auto st = generate(c, "2024-02-01", "2024-02-29");
  // Only OLD-OVERDUE counts before February. NEW-PAID then adds 70 and its payment takes 70 off,
  // which brings the balance back to 30.
  EXPECT_EQ(st.openingBalance, "30");
  EXPECT_THAT(
      rows(st),
      ElementsAre("2024-02-04 | NEW-PAID | Invoice NEW-PAID | debit | 70 |  | 100",
                  "2024-02-05 |  | Payment for invoice NEW-PAID (eft) | credit |  | 70 | 30"));
  EXPECT_EQ(st.closingBalance, "30");
  // The draft and void invoices are in the customer's own currency, so they don't raise this count
  // either.
  EXPECT_EQ(st.otherCurrencyInvoices, 0);
}

TEST_F(StatementsTest, InvoicesInAnotherCurrencyAreOnlyCounted) {
  auto c = customer("Euro GmbH", "EUR");
  invoice(c, "E-1", "2024-05-02", "10", "sent", "EUR");
  auto usd = invoice(c, "U-1", "2024-05-03", "500", "sent", "USD");
  // The payment follows its invoice's currency: as the invoice is in USD, the 500 must not become
  // a credit on a EUR statement.
  payment(usd, "2024-05-04", "500");
  invoice(c, "U-2", "2024-05-20", "600", "overdue", "GBP");
  invoice(c, "U-3", "2024-05-21", "700", "draft", "USD");  // draft: not counted
  invoice(c, "U-4", "2024-04-30", "800", "sent", "USD");   // before the range
  invoice(c, "U-5", "2024-06-01", "900", "sent", "USD");   // after it

  auto st = generate(c, "2024-05-01", "2024-05-31");
  EXPECT_EQ(st.currencyCode, "EUR");
  EXPECT_EQ(st.openingBalance, "0");
  EXPECT_THAT(rows(st), ElementsAre("2024-05-02 | E-1 | Invoice E-1 | debit | 10 |  | 10"));
  EXPECT_EQ(st.totalCredits, "0");
  EXPECT_EQ(st.closingBalance, "10");
  // U-1 and U-2, one in USD and one in GBP: the count covers every currency but the customer's
  // own, and only counted statuses dated inside the range.
  EXPECT_EQ(st.otherCurrencyInvoices, 2);
}

TEST_F(StatementsTest, PaymentDescriptionNamesTheMethodOnlyWhenThereIsOne) {
  auto c = customer("Acme");
  auto inv = invoice(c, "INV-7", "2024-01-01", "100");
  payment(inv, "2024-01-02", "10", "credit card", "CHQ 0042");
  payment(inv, "2024-01-03", "10", std::nullopt, std::nullopt);
  // Empty text has to behave like null, otherwise the description would end in an empty pair of
  // brackets.
  payment(inv, "2024-01-04", "10", "", "");

  // The range starts the day after the invoice, so its 100 is the opening balance and the three
  // payments of 10 step it down to 90, 80 and 70.
  auto st = generate(c, "2024-01-02", "2024-01-31");
  EXPECT_THAT(
      rows(st),
      ElementsAre(
          "2024-01-02 | CHQ 0042 | Payment for invoice INV-7 (credit card) | credit |  | 10 | 90",
          "2024-01-03 |  | Payment for invoice INV-7 | credit |  | 10 | 80",
          "2024-01-04 |  | Payment for invoice INV-7 | credit |  | 10 | 70"));
}

TEST_F(StatementsTest, LinesRunInDateOrderWithIdsBreakingTiesOnEachSide) {
  auto c = customer("Acme");
  // Inserted out of order: the later row ids carry the earlier dates.
  auto b = invoice(c, "B", "2024-04-09", "5");
  auto a2 = invoice(c, "A2", "2024-04-02", "20");
  auto a1 = invoice(c, "A1", "2024-04-02", "10");  // same day, higher id: after A2
  // The method texts "second" and "first" don't describe the expected order: this payment has the
  // lower id and is therefore listed first.
  payment(b, "2024-04-09", "5", "second");
  payment(a1, "2024-04-09", "10", "first");  // same day as the one before, later id
  payment(a2, "2024-04-03", "20");

  auto st = generate(c, "2024-04-01", "2024-04-30");
  // Dates decide first. On 2 April A2 comes before A1 because it has the lower id, and on 9 April
  // invoice B comes before both payments although one of them belongs to another invoice.
  EXPECT_THAT(rows(st),
              ElementsAre("2024-04-02 | A2 | Invoice A2 | debit | 20 |  | 20",
                          "2024-04-02 | A1 | Invoice A1 | debit | 10 |  | 30",
                          "2024-04-03 |  | Payment for invoice A2 | credit |  | 20 | 10",
                          "2024-04-09 | B | Invoice B | debit | 5 |  | 15",
                          "2024-04-09 |  | Payment for invoice B (second) | credit |  | 5 | 10",
                          "2024-04-09 |  | Payment for invoice A1 (first) | credit |  | 10 | 0"));
  EXPECT_EQ(st.totalDebits, "35");
  EXPECT_EQ(st.totalCredits, "35");
  EXPECT_EQ(st.closingBalance, "0");
}

// A tool may store a date with a time after it; such text still sorts as
// text among the ordinary dates.
TEST_F(StatementsTest, DatesWrittenAnotherWaySortAsTheirText) {
  auto c = customer("Acme");
  auto a = invoice(c, "A", "2024-03-05", "10");
  invoice(c, "B", "2024-03-06", "1");
  // Stored before the plain-dated payment and so with the lower id, yet listed after it:
  // "2024-03-05" is a prefix of this text and a prefix sorts first, while "2024-03-06" sorts after
  // both.
  payment(a, "2024-03-05T09:00", "4");
  payment(a, "2024-03-05", "5");
  auto st = generate(c, "2024-03-01", "2024-03-31");
  EXPECT_THAT(rows(st),
              ElementsAre("2024-03-05 | A | Invoice A | debit | 10 |  | 10",
                          "2024-03-05 |  | Payment for invoice A | credit |  | 5 | 5",
                          "2024-03-05T09:00 |  | Payment for invoice A | credit |  | 4 | 1",
                          "2024-03-06 | B | Invoice B | debit | 1 |  | 2"));
}

TEST_F(StatementsTest, OneDayRangeIncludesThatDayOnly) {
  auto c = customer("Acme");
  invoice(c, "BEFORE", "2024-07-14", "1");
  auto on = invoice(c, "ON", "2024-07-15", "2");
  invoice(c, "AFTER", "2024-07-16", "4");
  // Paid one day after the range, so the closing balance stays at 1 + 2 = 3.
  payment(on, "2024-07-16", "2");

  auto st = generate(c, "2024-07-15", "2024-07-15");
  EXPECT_EQ(st.openingBalance, "1");
  EXPECT_THAT(rows(st), ElementsAre("2024-07-15 | ON | Invoice ON | debit | 2 |  | 3"));
  EXPECT_EQ(st.closingBalance, "3");
}

TEST_F(StatementsTest, MoneyIsExactAndCanonical) {
  auto c = customer("Acme");
  // In binary floating point 0.1 + 0.2 is not exactly 0.3, so the expected running balance of
  // "0.3" would show any use of doubles.
  auto a = invoice(c, "A", "2024-01-01", "0.1");
  auto b = invoice(c, "B", "2024-01-01", "0.20");
  payment(a, "2024-01-02", "0.30");
  payment(b, "2024-01-03", "5.000");  // overpaid: the customer is in credit

  auto st = generate(c, "2024-01-01", "2024-01-31");
  // Amounts are printed without trailing zeros whatever their stored spelling: "0.20" becomes 0.2,
  // "0.30" becomes 0.3 and "5.000" becomes 5. A balance of nothing is "0", with no sign or
  // decimals.
  EXPECT_THAT(rows(st), ElementsAre("2024-01-01 | A | Invoice A | debit | 0.1 |  | 0.1",
                                    "2024-01-01 | B | Invoice B | debit | 0.2 |  | 0.3",
                                    "2024-01-02 |  | Payment for invoice A | credit |  | 0.3 | 0",
                                    "2024-01-03 |  | Payment for invoice B | credit |  | 5 | -5"));
  EXPECT_EQ(st.totalDebits, "0.3");
  EXPECT_EQ(st.totalCredits, "5.3");
  EXPECT_EQ(st.closingBalance, "-5");

  // A period without rows of its own still carries the credit of 5 forward as a negative opening
  // balance.
  auto later = generate(c, "2024-02-01", "2024-02-29");
  EXPECT_EQ(later.openingBalance, "-5");
  EXPECT_EQ(later.closingBalance, "-5");
}

// The statement worked out the plain way, big decimals and a stable sort,
// from the same rows: lines as rows() prints them, then opening, debits,
// credits and closing.
std::vector<std::string> referenceStatement(db::Db& database, int64_t customerId,
                                            const std::string& from, const std::string& to) {
  // The text holds all that rows() prints between the date and the running balance, closing bar
  // included, so the balance can simply be appended once it is known. The amount is kept as read;
  // the debit flag decides its sign.
  struct Entry {
    std::string date, text;
    decimal::Decimal amount;
    bool debit;
    int rank;  // same day: invoices, then payments and credits, then refunds
  };
  decimal::Decimal opening;
  std::vector<Entry> entries;
  // Each query takes the customer id as its only parameter and hands its rows to onRow one at a
  // time. An error while stepping ends the callback early and is reported by the expectation
  // below.
  auto read = [&](const std::string& sql, auto&& onRow) {
    auto done = database.Read([&](db::Conn& c) -> Status {
      auto st = TRY(c.Query(sql, customerId));
      while (TRY(st.Step())) onRow(st);
      return Ok();
    });
    EXPECT_TRUE(done) << done.error().message;
  };
  // Shared by all four queries, so payments, credit notes and refunds are dropped together with an
  // invoice that doesn't count. The currency is fixed to USD, so this function fits only customers
  // whose default currency is USD.
  const std::string counted =
      "i.customer_id = ? AND i.currency_code = 'USD' AND i.status NOT IN ('void', 'draft')";
  read("SELECT i.issue_date, i.number, i.total FROM invoices i WHERE " + counted +
           " ORDER BY i.issue_date, i.id",
       [&](db::Stmt& st) {
         // The parse result is used unchecked, so the histories passed in may hold only readable
         // amounts.
         auto amount = *decimal::Parse(st.Text(2));
         // Comparing the dates as text is enough, because year-month-day text sorts in calendar
         // order. Anything later than the end of the range falls through both tests and is
         // dropped.
         if (st.Text(0) < from)
           opening += amount;
         else if (st.Text(0) <= to)
           entries.push_back({st.Text(0),
                              st.Text(1) + " | Invoice " + st.Text(1) + " | debit | " +
                                  amount.String() + " |  | ",
                              amount, true, 0});
       });
  // The text starts with a bar because the reference is empty. Neither it nor the method is read
  // here, so this matches only payments stored without them.
  read(
      "SELECT p.payment_date, p.amount, i.number FROM invoice_payments p JOIN invoices i ON "
      "i.id = p.invoice_id WHERE " +
          counted + " ORDER BY p.payment_date, p.id",
      [&](db::Stmt& st) {
        auto amount = *decimal::Parse(st.Text(1));
        if (st.Text(0) < from)
          opening -= amount;
        else if (st.Text(0) <= to)
          entries.push_back(
              {st.Text(0),
               " | Payment for invoice " + st.Text(2) + " | credit |  | " + amount.String() + " | ",
               amount, false, 1});
      });
  // Credit notes count only when issued, and they are placed by their own date, as payments are.
  // They share rank 1 with payments.
  read(
      "SELECT n.issue_date, n.number, n.total, i.number FROM credit_notes n JOIN invoices i ON "
      "i.id = n.invoice_id WHERE n.status = 'issued' AND " +
          counted + " ORDER BY n.issue_date, n.id",
      [&](db::Stmt& st) {
        auto amount = *decimal::Parse(st.Text(2));
        if (st.Text(0) < from)
          opening -= amount;
        else if (st.Text(0) <= to)
          entries.push_back({st.Text(0),
                             st.Text(1) + " | Credit note " + st.Text(1) + " for " + st.Text(3) +
                                 " | credit |  | " + amount.String() + " | ",
                             amount, false, 1});
      });
  // A refund gives money back, so it works like an invoice: it raises the balance and appears as a
  // debit. It needs both its note to be issued and the invoice behind that note to count.
  read(
      "SELECT r.refund_date, r.amount, n.number FROM credit_note_refunds r JOIN credit_notes n "
      "ON n.id = r.credit_note_id JOIN invoices i ON i.id = n.invoice_id "
      "WHERE n.status = 'issued' AND " +
          counted + " ORDER BY r.refund_date, r.id",
      [&](db::Stmt& st) {
        auto amount = *decimal::Parse(st.Text(1));
        if (st.Text(0) < from)
          opening += amount;
        else if (st.Text(0) <= to)
          entries.push_back(
              {st.Text(0),
               " | Refund for " + st.Text(2) + " | debit | " + amount.String() + " |  | ", amount,
               true, 2});
      });
  // The sort must be stable. Entries of the same date and rank keep the order in which they were
  // read, which is id order within a query and payments before credit notes across queries;
  // swapping those two reads would change the expected lines.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.date != b.date ? a.date < b.date : a.rank < b.rank;
  });
  std::vector<std::string> out;
  decimal::Decimal running = opening, debits, credits;
  for (const auto& e : entries) {
    // The running balance goes up with debits and down with credits, while both totals add up
    // plain amounts.
    running += e.debit ? e.amount : -e.amount;
    (e.debit ? debits : credits) += e.amount;
    out.push_back(e.date + " | " + e.text + running.String());
  }
  // After the last entry the running balance is the closing balance. The caller appends its own
  // four figures in this same order: opening, debits, credits, closing.
  for (const auto* v : {&opening, &debits, &credits, &running}) out.push_back(v->String());
  return out;
}

// Every other history has ordinary amounts, which machine integers carry;
// the rest mix in amounts too long or too precise for them and sums that
// cross 64 bits, which big decimals carry.
TEST_F(StatementsTest, RandomHistoriesMatchTheStatementWorkedOutWithBigDecimals) {
  // The fixed seed keeps a failing round repeatable from run to run.
  std::mt19937_64 rng(1216);
  // Captured by reference below, so changing it at the start of a round changes what amount()
  // produces.
  bool ordinary = true;
  // Gives a number from 0 to n - 1.
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint64_t>(n)); };
  auto amount = [&] {
    // Usually below 100,000. In the rounds that aren't ordinary about one number in six may reach
    // almost 4 * 10^18, so three of them together can pass the 64-bit limit of about 9.22 * 10^18.
    auto n = [&] {
      return std::to_string(rng() %
                            (!ordinary && pick(6) == 0 ? 4'000'000'000'000'000'000ULL : 100'000));
    };
    // Ordinary rounds draw only from the first three shapes; the very small and the very long
    // amounts need the wider draw.
    switch (pick(ordinary ? 3 : 5)) {
      case 0:
        return n() + "." + n();
      case 1:
        return n();
      case 2:
        // The extra zero at the end has to vanish in the printed statement.
        return n() + "." + n() + "0";
      case 3:
        return "0.000" + n();
      default:
        return n() + n() + n() + "." + n();
    }
  };
  // Stopping at day 28 keeps the date valid in every month. Four months leave room for rows
  // before, inside and after the range.
  auto date = [&] { return fmt::format("2024-{:02}-{:02}", 1 + pick(4), 1 + pick(28)); };
  const char* statuses[] = {"sent", "paid", "overdue", "draft", "void"};
  for (int round = 0; round < 12; ++round) {
    ordinary = round % 2 == 0;
    auto c = customer("Random " + std::to_string(round));
    // Between 5 and 64 invoices; the limit is drawn once, before the loop starts.
    for (int i = 0, n = 5 + pick(60); i < n; ++i) {
      auto inv = invoice(c, fmt::format("R{}-{}", round, i), date(), amount(), statuses[pick(5)],
                         pick(10) == 0 ? "EUR" : "USD");
      // None to two payments, dated without regard to the invoice, so a payment may come before
      // the invoice it pays and even fall into the opening balance alone.
      for (int k = pick(3); k > 0; --k) payment(inv, date(), amount());
      if (pick(3) == 0) {
        // About a third of the invoices get a note, and a quarter of those stay drafts, whose
        // refunds must then be ignored too.
        auto note = creditNote(inv, fmt::format("C{}-{}", round, i), date(), amount(),
                               pick(4) == 0 ? "draft" : "issued");
        for (int k = pick(3); k > 0; --k) refund(note, date(), amount());
      }
    }
    // The later of two dates becomes the end, so the range is never refused for running backwards;
    // it may be a single day.
    const std::string from = date(), to = std::max(from, date());
    auto st = generate(c, from, to);
    auto got = rows(st);
    // The four figures join the lines so that one comparison covers the whole statement.
    got.insert(got.end(), {st.openingBalance, st.totalDebits, st.totalCredits, st.closingBalance});
    EXPECT_EQ(got, referenceStatement(*database, c, from, to)) << "round " << round;
  }
}

// Worked by hand. Before February: INV-1 (200) paid in full, credited 50
// by CN-0001 and 30 of that refunded, so the customer is owed 20. In
// February: INV-2 (121) paid in full on its day, credited 24.20 by CN-0002
// and that refunded the same day, then the 20 still owed on CN-0001 paid
// back. Nothing is owed either way at the end.
TEST_F(StatementsTest, CreditNotesLowerTheBalanceAndRefundsRaiseItBackInDateOrder) {
  auto c = customer("Acme");
  auto inv1 = invoice(c, "INV-1", "2024-01-10", "200.00", "paid");
  payment(inv1, "2024-01-15", "200.00");
  auto cn1 = creditNote(inv1, "CN-0001", "2024-01-20", "50.00");
  refund(cn1, "2024-01-25", "30.00");

  auto inv2 = invoice(c, "INV-2", "2024-02-05", "121.00", "paid");
  payment(inv2, "2024-02-05", "121.00", "bank");
  // Recorded before the credit it pays back, yet shown after it.
  auto cn2 = creditNote(inv2, "CN-0002", "2024-02-10", "24.20");
  // The credit and its refund share a day. With the credit first the balance goes from -20 to
  // -44.2 and back to -20.
  refund(cn2, "2024-02-10", "24.20", "bank", "RF-1");
  refund(cn1, "2024-02-12", "20.00");
  refund(cn1, "2024-03-01", "5.00");  // after the range: nowhere

  // Neither a draft credit note nor anything on a void, draft or
  // other-currency invoice reaches the account.
  creditNote(inv2, "CN-0003", "2024-02-11", "999", "draft");
  // The notes on these three invoices are themselves issued, so only the status or currency of the
  // invoice keeps them out.
  auto voided = invoice(c, "INV-V", "2024-01-05", "300", "void");
  refund(creditNote(voided, "CN-0004", "2024-01-06", "300"), "2024-02-06", "300");
  auto draft = invoice(c, "INV-D", "2024-02-03", "70", "draft");
  creditNote(draft, "CN-0005", "2024-02-04", "70");
  auto euros = invoice(c, "INV-E", "2024-01-05", "80", "sent", "EUR");
  // The note is dated before the range and its refund inside it, so a leak would show both in the
  // opening balance and as a line.
  refund(creditNote(euros, "CN-0006", "2024-01-06", "80"), "2024-02-07", "80");

  auto st = generate(c, "2024-02-01", "2024-02-29");
  EXPECT_EQ(st.openingBalance, "-20");  // 200 - 200 - 50 + 30
  EXPECT_THAT(
      rows(st),
      ElementsAre("2024-02-05 | INV-2 | Invoice INV-2 | debit | 121 |  | 101",
                  "2024-02-05 |  | Payment for invoice INV-2 (bank) | credit |  | 121 | -20",
                  "2024-02-10 | CN-0002 | Credit note CN-0002 for INV-2 | credit |  | 24.2 | -44.2",
                  "2024-02-10 | RF-1 | Refund for CN-0002 (bank) | debit | 24.2 |  | -20",
                  "2024-02-12 |  | Refund for CN-0001 | debit | 20 |  | 0"));
  EXPECT_EQ(st.totalDebits, "165.2");   // 121 + 24.20 + 20
  EXPECT_EQ(st.totalCredits, "145.2");  // 121 + 24.20
  EXPECT_EQ(st.closingBalance, "0");

  // The next period opens where this one closed, the late refund included.
  auto march = generate(c, "2024-03-01", "2024-03-31");
  EXPECT_EQ(march.openingBalance, "0");
  EXPECT_THAT(rows(march), ElementsAre("2024-03-01 |  | Refund for CN-0001 | debit | 5 |  | 5"));
  EXPECT_EQ(march.closingBalance, "5");
}

TEST_F(StatementsTest, InvalidFiltersAreRefusedWithMessagesForPeople) {
  auto c = customer("Acme");
  // The expected reason is taken from the date parser itself, so these cases pin the prefix that
  // names the faulty field, not the parser's wording.
  auto dateError = [](const std::string& text) {
    return dates::ParseAccountingDate(text).error().message;
  };
  // Each case breaks one rule only, and the text must name that rule. An empty date is refused
  // rather than read as an open end.
  struct Case {
    Filter filter;
    std::string message;
  } cases[] = {
      {{0, "2024-01-01", "2024-01-31"}, "choose a customer for the statement"},
      {{-4, "2024-01-01", "2024-01-31"}, "choose a customer for the statement"},
      {{c, "2024-02-30", "2024-03-31"}, "invalid from date: " + dateError("2024-02-30")},
      {{c, "", "2024-03-31"}, "invalid from date: " + dateError("")},
      {{c, "2024-01-01", "31/01/2024"}, "invalid to date: " + dateError("31/01/2024")},
      {{c, "2024-01-02", "2024-01-01"}, "from date must be on or before to date"},
  };
  for (const auto& tc : cases) {
    auto st = svc().Generate(tc.filter);
    ASSERT_FALSE(st) << tc.message;
    EXPECT_EQ(st.error().message, tc.message);
    // Ids such as 0 and -4 are bad input; the NotFound kind is kept for a well-formed id without a
    // customer.
    EXPECT_NE(st.error().kind, ErrorKind::NotFound);
  }
}

TEST_F(StatementsTest, DeletedCustomerIsNotFound) {
  auto c = customer("Gone");
  // Deleting a real customer leaves an id that is positive and well formed, so the request passes
  // the filter checks and fails only at the lookup.
  exec("DELETE FROM customers WHERE id = " + std::to_string(c));
  auto st = svc().Generate({c, "2024-01-01", "2024-01-31"});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, "customer not found");
  EXPECT_EQ(st.error().kind, ErrorKind::NotFound);
}

TEST_F(StatementsTest, UnreadableStoredAmountsNameWhereTheyWereFound) {
  auto parseError = [](const std::string& text) { return decimal::Parse(text).error().message; };
  // One amount per case is unreadable, so the message can come from no other row. The dates choose
  // the path: March rows are read as lines, whose messages name the invoice, while February rows
  // are summed into the opening balance, whose messages don't.
  struct Case {
    std::string invoiceTotal, paymentAmount, invoiceDate, paymentDate, message;
  } cases[] = {
      {"12,50", "1", "2024-03-05", "2024-03-06", "invoice N-1 total: " + parseError("12,50")},
      {"10", "ten", "2024-03-05", "2024-03-06",
       "payment amount for invoice N-1: " + parseError("ten")},
      {"1e", "1", "2024-02-05", "2024-03-06", "opening invoice total: " + parseError("1e")},
      {"10", "x", "2024-02-05", "2024-02-06", "opening payment amount: " + parseError("x")},
  };
  for (const auto& tc : cases) {
    // Clears the previous case's invoice, so that the number N-1 can be used again.
    exec("DELETE FROM invoices");
    auto c = customer("Acme " + tc.message);
    auto inv = invoice(c, "N-1", tc.invoiceDate, tc.invoiceTotal);
    payment(inv, tc.paymentDate, tc.paymentAmount);
    auto st = svc().Generate({c, "2024-03-01", "2024-03-31"});
    ASSERT_FALSE(st) << tc.message;
    EXPECT_EQ(st.error().message, tc.message);
  }
}

TEST_F(StatementsTest, UnreadableCreditsAndRefundsNameWhereTheyWereFound) {
  auto parseError = [](const std::string& text) { return decimal::Parse(text).error().message; };
  // As with invoices, a date in March leads to a message naming the credit note and one in
  // February to an opening message.
  struct Case {
    std::string creditTotal, refundAmount, creditDate, refundDate, message;
  } cases[] = {
      {"4,5", "1", "2024-03-05", "2024-03-06", "credit note CN-1 total: " + parseError("4,5")},
      {"5", "one", "2024-03-05", "2024-03-06",
       "refund amount for credit note CN-1: " + parseError("one")},
      {"x", "1", "2024-02-05", "2024-03-06", "opening credit note total: " + parseError("x")},
      {"5", "1e", "2024-02-05", "2024-02-06", "opening refund amount: " + parseError("1e")},
  };
  for (const auto& tc : cases) {
    // Children are deleted before the rows they point to: refunds, then notes, then invoices.
    exec("DELETE FROM credit_note_refunds; DELETE FROM credit_notes; DELETE FROM invoices");
    auto c = customer("Acme " + tc.message);
    // The invoice itself is readable and lies before the range, so an error can stem only from the
    // note or its refund.
    auto inv = invoice(c, "N-1", "2024-02-01", "10");
    refund(creditNote(inv, "CN-1", tc.creditDate, tc.creditTotal), tc.refundDate, tc.refundAmount);
    auto st = svc().Generate({c, "2024-03-01", "2024-03-31"});
    ASSERT_FALSE(st) << tc.message;
    EXPECT_EQ(st.error().message, tc.message);
  }
}

TEST_F(StatementsTest, RenderingHandsTheGeneratedStatementToTheRenderer) {
  auto c = customer("Acme");
  invoice(c, "INV-1", "2024-01-10", "75");
  std::vector<std::string> seen;
  // Records what it is given in seen, which shows both how often the renderer ran and that it got
  // a finished statement.
  Service withRenderer{database, [&](const Statement& st) -> Result<std::string> {
                         seen.push_back(st.customerName + " " + st.closingBalance);
                         // The length is needed because of the zero byte: without it the string
                         // would end after 9 bytes instead of 15, and the test couldn't tell
                         // whether binary output survives whole.
                         return std::string("%PDF-1.4\n\0bytes", 15);
                       }};

  auto bytes = withRenderer.RenderPDF({c, "2024-01-01", "2024-01-31"});
  ASSERT_TRUE(bytes) << bytes.error().message;
  EXPECT_EQ(*bytes, std::string("%PDF-1.4\n\0bytes", 15));

  auto both = GenerateAndRenderPDF(withRenderer, {c, "2024-01-01", "2024-01-31"});
  ASSERT_TRUE(both) << both.error().message;
  EXPECT_EQ(both->first.customerName, "Acme");
  EXPECT_THAT(rows(both->first),
              ElementsAre("2024-01-10 | INV-1 | Invoice INV-1 | debit | 75 |  | 75"));
  EXPECT_EQ(both->second.size(), 15u);
  // Two successful calls, two entries: each call renders exactly once.
  EXPECT_THAT(seen, ElementsAre("Acme 75", "Acme 75"));

  // A failed generation never reaches the renderer and keeps its own text.
  auto invalid = withRenderer.RenderPDF({c, "2024-02-01", "2024-01-01"});
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error().message, "from date must be on or before to date");
  EXPECT_EQ(seen.size(), 2u);
}

TEST_F(StatementsTest, RendererErrorsPassThroughAndAMissingRendererIsReportedAsABug) {
  auto c = customer("Acme");
  Service failing{database, [](const Statement&) -> Result<std::string> {
                    return Fail("render statement: font missing");
                  }};
  auto failed = GenerateAndRenderPDF(failing, {c, "2024-01-01", "2024-01-31"});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "render statement: font missing");

  const std::string bug =
      "couldn't render the PDF — please report this bug (Settings → App → Open log)";
  auto none = svc().RenderPDF({c, "2024-01-01", "2024-01-31"});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message, bug);
  // The filter is invalid as well, yet the message is about the missing renderer, so that check
  // has to come before the filter is looked at.
  auto noneEither = GenerateAndRenderPDF(svc(), {0, "", ""});
  ASSERT_FALSE(noneEither);
  EXPECT_EQ(noneEither.error().message, bug);
}

TEST(StatementCodecs, FilterReadsItsKeysAndNamesAWrongTypedOne) {
  // A null is read as empty text and an unknown key is ignored, so neither makes decoding fail.
  auto f = json::Decode<Filter>(json::Json::parse(
      R"({"customerId": 12, "fromDate": "2024-01-01", "toDate": null, "extra": true})"));
  ASSERT_TRUE(f) << f.error().message;
  EXPECT_EQ(f->customerId, 12);
  EXPECT_EQ(f->fromDate, "2024-01-01");
  EXPECT_EQ(f->toDate, "");

  // A number written as text is refused, not converted. Only the start of the message is checked,
  // the part that names the field.
  auto bad = json::Decode<Filter>(json::Json::parse(R"({"customerId": "12"})"));
  ASSERT_FALSE(bad);
  EXPECT_THAT(bad.error().message, ::testing::StartsWith("field customerId"));
  EXPECT_EQ(bad.error().kind, ErrorKind::Invalid);
}

TEST(StatementCodecs, StatementTravelsWithMoneyAsTextAndTheCountAsANumber) {
  Statement st;
  st.customerId = 3;
  st.customerName = "Acme";
  st.currencyCode = "USD";
  st.openingBalance = "10";
  st.closingBalance = "-2.5";
  st.totalDebits = "0";
  st.totalCredits = "12.5";
  st.otherCurrencyInvoices = 2;
  // The values follow the field order: date, reference, description, direction, debit, credit,
  // running balance.
  st.lines.push_back({"2024-01-02", "R", "Payment for invoice 1", "credit", "", "12.5", "-2.5"});
  json::Json j = st;
  // Money stays quoted, so no digits are lost to a floating-point reader, while the id and the
  // count are plain numbers. Fields that were never set appear as empty text instead of being left
  // out.
  EXPECT_EQ(j, json::Json::parse(R"({
    "customerId": 3, "customerName": "Acme", "customerEmail": "", "customerAddress": "",
    "currencyCode": "USD", "fromDate": "", "toDate": "", "openingBalance": "10",
    "closingBalance": "-2.5", "totalDebits": "0", "totalCredits": "12.5",
    "lines": [{"date": "2024-01-02", "reference": "R", "description": "Payment for invoice 1",
               "direction": "credit", "debit": "", "credit": "12.5", "runningBalance": "-2.5"}],
    "otherCurrencyInvoices": 2, "generatedAt": ""})"));
}

TEST(StatementCodecs, TextIsExactlyTheTreesTextWhateverTheCharacters) {
  // Covers what JSON must escape, control characters, multi-byte text and bytes that aren't valid
  // UTF-8.
  const std::string awkward[] = {
      "",
      "Plain 12.50",
      "quote \" and back\\slash",
      "line\nbreak\ttab\x01\x1f",
      "\x7f delete",
      "Überweisung 東京 🎉",
      "broken \xff\xfe UTF-8 \xc3",
      "</script>",
  };
  for (const auto& text : awkward) {
    SCOPED_TRACE(text);
    Statement st;
    // This is 2^53 + 1, the first whole number a double can't hold; passing through one would turn
    // the final 3 into a 2.
    st.customerId = 9007199254740993;
    st.customerName = text;
    st.customerAddress = text;
    st.otherCurrencyInvoices = 3;
    st.generatedAt = "2026-12-16T09:00:00Z";
    // Checked first without lines and then with two, so both the empty array and the comma between
    // items are covered. The replace handler swaps invalid bytes for a replacement character
    // instead of throwing, and ToJsonText must give the same bytes.
    EXPECT_EQ(ToJsonText(st),
              json::Json(st).dump(-1, ' ', false, json::Json::error_handler_t::replace));
    st.lines.push_back({"2024-01-02", text, "Invoice " + text, "debit", "1.5", "", "1.5"});
    st.lines.push_back({"2024-01-03", "", text, "credit", "", "0.5", "1"});
    EXPECT_EQ(ToJsonText(st),
              json::Json(st).dump(-1, ' ', false, json::Json::error_handler_t::replace));
  }
}

}  // namespace
}  // namespace ledgora::statements
