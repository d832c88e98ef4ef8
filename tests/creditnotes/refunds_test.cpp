/*
 * Exercises refunds on issued credit notes and checks the three places a refund shows up: the
 * credit note, the invoice it belongs to and the activity log. An invoice is created and perhaps
 * paid, a credit note pushes its balance below zero, and that negative balance is what the
 * customer may be paid back. RecordRefund raises the balance towards zero and DeleteRefund lowers
 * it again. The service under test shares the fixture's database, log and clock, so its effects
 * can be read back with plain queries.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "../invoices/invoice_fixture.h"
#include "base/limits.h"
#include "creditnotes/service.h"
#include "dates/dates.h"
#include "decimal/decimal.h"
#include "invoices/service.h"

namespace ledgora::creditnotes {
namespace {

// Invoices made by the invoice service; credit notes written with plain
// SQL, whose figures the real invoice arithmetic then settles.
class RefundTest : public invoices::testing::InvoiceTest {
 protected:
  // The base SetUp comes first because the credit note service is then wired to the database, log
  // and clock that the base fixture holds.
  void SetUp() override {
    InvoiceTest::SetUp();
    credits.db = database;
    credits.activity = &activityLog;
    credits.clock = &dayClock;
  }

  // A sent invoice of 121.00, with `paid` paid on it.
  int64_t invoice(const std::string& paid) {
    // One unit at 100 with 21 percent tax gives the total of 121.00.
    auto d = create("sent", {invoices::testing::line("Work", "1", "100", "", "21")});
    // "0" stands for an unpaid invoice, so no payment is recorded at all.
    if (paid != "0") pay(d.invoice.id, paid);
    return d.invoice.id;
  }

  // Writes the total as the subtotal too and adds no lines, so the figure passed in is the whole
  // credit. The id returned is the highest in the table, which is the row just inserted because
  // these tests add notes one after another.
  int64_t creditNote(int64_t invoiceId, const std::string& number, const std::string& total,
                     const std::string& status = "issued") {
    exec(fmt::format(
        "INSERT INTO credit_notes (number, invoice_id, customer_id, issue_date, currency_code, "
        "status, subtotal, total, created_at, updated_at) "
        "VALUES ('{}', {}, {}, '2024-03-10', 'USD', '{}', '{}', '{}', 't', 't')",
        number, invoiceId, customer, status, total, total));
    settle(invoiceId);
    return count("SELECT MAX(id) FROM credit_notes");
  }

  // Recomputes the totals before the status, because the status depends on the balance, and
  // commits both together. An ASSERT that fails here returns from this helper only, so the calling
  // test carries on.
  void settle(int64_t invoiceId) {
    auto tx = database->Begin();
    ASSERT_TRUE(tx) << tx.error().message;
    ASSERT_TRUE(invoices::recomputeTotals(*tx, invoiceId));
    ASSERT_TRUE(invoices::autoFlipStatus(*tx, invoiceId, dayClock));
    ASSERT_TRUE(tx->Commit());
  }

  // Reads the invoice back from the database rather than trusting a returned object. A failed load
  // is recorded and gives an empty invoice, so the comparisons after it fail without touching a
  // missing value.
  invoices::Invoice storedInvoice(int64_t id) {
    auto inv = database->Read([&](db::Conn& c) { return invoices::loadInvoice(c, id); });
    EXPECT_TRUE(inv) << inv.error().message;
    return inv.value_or(invoices::Invoice{});
  }

  std::vector<activity::Entry> creditLog() { return *activityLog.List("credit_note", 1000); }

  // Records a refund that is expected to succeed. On failure the test is marked failed and an
  // empty Detail comes back.
  Detail refund(int64_t creditNoteId, const std::string& amount,
                const std::string& date = "2024-03-20") {
    auto done = credits.RecordRefund(creditNoteId, RefundInput{date, amount, "bank", "RF-1", ""});
    EXPECT_TRUE(done) << done.error().message;
    return done.value_or(Detail{});
  }

  Service credits;
};

// The balance is the total less payments and credits, plus refunds: 121 - 121 - 24.2 = -24.2.
// Refunds of 10 and 14.2 then raise it to -14.2 and 0, while the credited amount and the paid
// status stay as they were.
TEST_F(RefundTest, RefundsPayBackTheSurplusInPartsAndTheInvoiceShowsEachStep) {
  // Paid in full, then 24.20 credited: the customer is owed 24.20.
  auto inv = invoice("121.00");
  auto cn = creditNote(inv, "CN-0001", "24.20");
  auto before = storedInvoice(inv);
  EXPECT_EQ(before.amountCredited, "24.2");
  EXPECT_EQ(before.amountRefunded, "0");
  EXPECT_EQ(before.balance, "-24.2");
  EXPECT_EQ(before.status, "paid");

  struct Step {
    std::string amount, refunded, balance;
  };
  // The second amount has spaces around it and a trailing zero, yet it is added and stored as
  // 14.2, which makes 10 + 14.2 = 24.2 refunded.
  const Step steps[] = {{"10", "10", "-14.2"}, {" 14.20 ", "24.2", "0"}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.amount);
    auto d = refund(cn, s.amount);
    EXPECT_EQ(d.creditNote.amountRefunded, s.refunded);
    EXPECT_EQ(text(fmt::format("SELECT amount_refunded FROM credit_notes WHERE id = {}", cn)),
              s.refunded);
    auto after = storedInvoice(inv);
    EXPECT_EQ(after.amountRefunded, s.refunded);
    EXPECT_EQ(after.amountCredited, "24.2");
    EXPECT_EQ(after.balance, s.balance);
    EXPECT_EQ(after.status, "paid");
  }
  auto entries = creditLog();
  ASSERT_EQ(entries.size(), 2u);
  // The log lists the newest entry first, so the second refund is at index 0.
  EXPECT_EQ(entries[0].summary, "Refund of USD 14.2 recorded for credit note CN-0001");
  EXPECT_EQ(entries[1].summary, "Refund of USD 10 recorded for credit note CN-0001");
  EXPECT_EQ(entries[0].action, "refund");
  EXPECT_EQ(text("SELECT amount FROM credit_note_refunds ORDER BY id DESC"), "14.2");

  // With the balance at 0 even one cent is refused, and the refusal speaks of the invoice rather
  // than of the used-up credit note.
  auto more = credits.RecordRefund(cn, RefundInput{"2024-03-21", "0.01"});
  ASSERT_FALSE(more);
  EXPECT_EQ(more.error().message,
            "nothing is owed to the customer on invoice INV-0001, so there is nothing to refund");

  // Reading through a reopened database shows that the figures were stored and committed.
  Reopen();
  auto reopened = storedInvoice(inv);
  EXPECT_EQ(reopened.amountRefunded, "24.2");
  EXPECT_EQ(reopened.balance, "0");
}

// Each refusal is matched by its exact message, and afterwards the tables must look as if no call
// had been made.
TEST_F(RefundTest, RefusalsSayWhatIsWrongAndWriteNothing) {
  auto paid = invoice("121.00");
  auto surplus = creditNote(paid, "CN-0001", "24.20");
  auto draft = creditNote(paid, "CN-0002", "5.00", "draft");
  auto unpaid = invoice("0");
  auto owing = creditNote(unpaid, "CN-0003", "21.00");  // still 100 to pay
  // Two credits on one invoice: 10 + 30 owed, but only 10 of it through CN-0005.
  auto twice = invoice("121.00");
  // This invoice owes the customer 40 in all, so a refund of 20 through CN-0005 fits the invoice
  // and fails only on the note's own 10.
  auto small = creditNote(twice, "CN-0005", "10.00");
  creditNote(twice, "CN-0006", "30.00");

  // Takes the expected wording from the parser itself, so the cases pin only the prefix put before
  // it. The text passed in must be invalid, since the error is read without a check.
  auto dateError = [](const std::string& t) {
    return dates::ParseAccountingDate(t).error().message;
  };
  auto amountError = [](const std::string& t) { return decimal::Parse(t).error().message; };
  struct Case {
    int64_t creditNote;
    RefundInput input;
    std::string message;
  };
  // Several amounts sit just past a limit: 24.21 is one cent over the 24.20 owed, 1000000000000 is
  // one cent over the largest amount allowed, and 1.005 has one decimal place too many.
  const Case cases[] = {
      {surplus, {"", "5"}, "refund date is required"},
      {surplus, {"2024-02-30", "5"}, "invalid refund date: " + dateError("2024-02-30")},
      {surplus, {"2024-03-20", "five"}, "invalid amount: " + amountError("five")},
      {surplus, {"2024-03-20", "0"}, "amount must be greater than zero"},
      {surplus, {"2024-03-20", "-3"}, "amount must be greater than zero"},
      {surplus, {"2024-03-20", "1.005"}, "refund amounts can have at most 2 decimal places"},
      {surplus,
       {"2024-03-20", "1000000000000"},
       "refund amount can't be more than 999999999999.99"},
      {surplus,
       {"2024-03-20", "24.21"},
       "the refund can't be more than the USD 24.2 still owed to the customer on invoice "
       "INV-0001"},
      {draft, {"2024-03-20", "1"}, "only an issued credit note can be refunded — issue it first"},
      {owing,
       {"2024-03-20", "1"},
       "nothing is owed to the customer on invoice INV-0002, so there is nothing to refund"},
      {small,
       {"2024-03-20", "20"},
       "the refund can't be more than the USD 10 of credit note CN-0005 not yet refunded"},
      {999, {"2024-03-20", "1"}, "credit note not found"},
      {surplus,
       {"2024-03-20", "1", std::string(300, 'm')},
       limits::TooLongMessage("method", limits::kShortText)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    auto done = credits.RecordRefund(c.creditNote, c.input);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().message, c.message);
    // Id 999 belongs to no credit note, as this test makes only five, so it is the one case
    // reported as not found.
    EXPECT_EQ(done.error().kind, c.creditNote == 999 ? ErrorKind::NotFound : ErrorKind::Invalid);
  }
  EXPECT_EQ(text("SELECT COUNT(*) FROM credit_note_refunds"), "0");
  EXPECT_EQ(text("SELECT COUNT(*) FROM credit_notes WHERE amount_refunded <> '0'"), "0");
  EXPECT_EQ(storedInvoice(paid).balance, "-24.2");
  EXPECT_TRUE(creditLog().empty());
}

// Refunds of 10 and 4.20 bring the balance from -24.2 to -10. Removing the 10 takes it back to
// -20, which is then exactly what can be refunded again.
TEST_F(RefundTest, DeletingARefundOwesTheCustomerItAgain) {
  auto inv = invoice("121.00");
  auto cn = creditNote(inv, "CN-0001", "24.20");
  refund(cn, "10", "2024-03-20");
  auto both = refund(cn, "4.20", "2024-03-25");
  ASSERT_EQ(both.refunds.size(), 2u);
  const int64_t first = both.refunds[1].id;  // newest first

  auto d = credits.DeleteRefund(first);
  ASSERT_TRUE(d) << d.error().message;
  EXPECT_EQ(d->creditNote.amountRefunded, "4.2");
  ASSERT_EQ(d->refunds.size(), 1u);
  EXPECT_EQ(d->refunds[0].amount, "4.2");
  auto after = storedInvoice(inv);
  EXPECT_EQ(after.amountRefunded, "4.2");
  EXPECT_EQ(after.balance, "-20");
  EXPECT_EQ(after.status, "paid");
  EXPECT_EQ(creditLog()[0].summary, "Refund of USD 10 removed from credit note CN-0001");
  ASSERT_TRUE(creditLog()[0].before);
  // The log keeps the removed refund as JSON, so its amount can still be read after the row is
  // gone.
  EXPECT_EQ(json::Json::parse(*creditLog()[0].before)["amount"], "10");

  // What was freed can be refunded again, and no more.
  refund(cn, "20");
  // The refund of 20 got an id of its own, so the deleted id still finds nothing.
  auto gone = credits.DeleteRefund(first);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().message, "refund not found");
  EXPECT_EQ(gone.error().kind, ErrorKind::NotFound);
}

}  // namespace
}  // namespace ledgora::creditnotes
