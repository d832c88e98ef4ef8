/*
 * Checks how an invoice's stored status moves on request, through payments, in the overdue sweep
 * and when an email is logged. The base fixture builds the starting point: it creates an invoice
 * as sent, pays it if the scenario needs that, then overwrites the stored status with plain SQL.
 * Tests can therefore begin from combinations the service itself would refuse to produce. Results
 * are read from the returned detail, from the table and from the activity log, whose entry 0 is
 * the newest. Tests that build several invoices in one database compare the log's size with a
 * count taken after the setup.
 */
#include "invoice_fixture.h"

namespace ledgora::invoices {
namespace {

using testing::line;

// Today is 2024-04-15 throughout.
class StatusTest : public testing::InvoiceTest {
 protected:
  // Balance and due date, the two facts a requested status is weighed against. Owing is 100 due
  // 2024-05-01 and OwingPastDue is 100 due 2024-03-31. NothingDuePastDue totals 0, PartPaidPastDue
  // has 60 of 100 paid, and both were due 2024-03-31. FullyPaid has 100 of 100 paid and is due
  // 2024-05-01.
  enum Shape { Owing, OwingPastDue, NothingDuePastDue, PartPaidPastDue, FullyPaid };

  // An invoice in the given shape, then forced into the given stored status.
  Detail arrange(const std::string& stored, Shape shape) {
    // The invoice starts as sent whatever status is wanted in the end, because a draft or a voided
    // invoice refuses the payments made below.
    auto in = input("sent", {line("Work", "1", shape == NothingDuePastDue ? "0" : "100")});
    in.dueDate = (shape == Owing || shape == FullyPaid) ? "2024-05-01" : "2024-03-31";
    auto d = create(in);
    if (shape == PartPaidPastDue) pay(d.invoice.id, "60");
    if (shape == FullyPaid) pay(d.invoice.id, "100");
    // This has to come after the payments. It goes past the service's rules, which is how a "void"
    // invoice with a payment or a "paid" one that still owes can exist here.
    setStatus(d.invoice.id, stored);
    // Read again so that the detail carries the forced status and the payments; the one returned
    // by create predates both.
    return *svc.Get(d.invoice.id);
  }
  void setStatus(int64_t id, const std::string& s) {
    exec("UPDATE invoices SET status = '" + s + "' WHERE id = " + std::to_string(id));
  }
};

// Each row forces a stored status, requests another and expects either a final status or a
// refusal. The final status can differ from the requested one, because the balance and the due
// date have the last word.
TEST_F(StatusTest, ChangeStatusFollowsTheTransitionTable) {
  const std::string balanceLeft =
      "this invoice still has an outstanding balance — record a payment instead of marking it paid";
  const std::string paymentsVoid =
      "this invoice has payments recorded — remove them before voiding";
  const std::string paymentsDraft =
      "this invoice has payments recorded — remove them before moving it back to draft";
  // The shape decides the outcome as much as the two statuses do, so the same pair can appear in
  // several rows with different results.
  struct Case {
    const char* from;
    Shape shape;
    const char* requested;
    std::string outcome;  // the final status, or the refusal
  };
  // With nothing owing, a request for sent or overdue ends as paid. With 100 owing, overdue holds
  // only once the due date has passed: due 2024-05-01 falls back to sent, due 2024-03-31 stays
  // overdue. The reverse is not forced, so an overdue invoice moved to sent stays sent although it
  // is past due. Draft and void are refused while payments exist, and paid is refused while a
  // balance remains.
  const Case cases[] = {
      {"draft", Owing, "sent", "sent"},
      {"draft", NothingDuePastDue, "sent", "paid"},
      {"draft", Owing, "overdue", "sent"},
      {"draft", OwingPastDue, "overdue", "overdue"},
      {"draft", NothingDuePastDue, "overdue", "paid"},
      {"draft", Owing, "paid", balanceLeft},
      {"draft", NothingDuePastDue, "paid", "paid"},
      {"draft", Owing, "void", "void"},

      {"sent", Owing, "draft", "draft"},
      {"sent", PartPaidPastDue, "draft", paymentsDraft},
      {"sent", Owing, "overdue", "sent"},
      {"sent", OwingPastDue, "overdue", "overdue"},
      {"sent", PartPaidPastDue, "paid", balanceLeft},
      {"sent", FullyPaid, "paid", "paid"},
      {"sent", Owing, "void", "void"},
      {"sent", PartPaidPastDue, "void", paymentsVoid},

      {"overdue", OwingPastDue, "draft", "draft"},
      {"overdue", PartPaidPastDue, "draft", paymentsDraft},
      {"overdue", OwingPastDue, "sent", "sent"},
      {"overdue", FullyPaid, "sent", "paid"},
      {"overdue", OwingPastDue, "paid", balanceLeft},
      {"overdue", OwingPastDue, "void", "void"},

      {"paid", NothingDuePastDue, "draft", "draft"},
      {"paid", FullyPaid, "draft", paymentsDraft},
      {"paid", FullyPaid, "sent", "paid"},
      {"paid", FullyPaid, "overdue", "paid"},
      {"paid", NothingDuePastDue, "void", "void"},
      {"paid", FullyPaid, "void", paymentsVoid},

      {"void", Owing, "draft", "draft"},
      {"void", Owing, "sent", "sent"},
      {"void", NothingDuePastDue, "sent", "paid"},
      {"void", OwingPastDue, "overdue", "overdue"},
      {"void", Owing, "paid", balanceLeft},
      {"void", NothingDuePastDue, "paid", "paid"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " → " + c.requested + " (shape " + std::to_string(c.shape) +
                 ")");
    auto d = arrange(c.from, c.shape);
    // Counted after arrange, so that entries written by the setup are not taken for the work of
    // the status change.
    const auto logged = log().size();
    auto changed = svc.ChangeStatus(d.invoice.id, c.requested);
    // An outcome that is not one of the valid statuses is the text of a refusal. A refused change
    // must leave both the stored status and the log as they were.
    if (!validStatus(c.outcome)) {
      expectError(changed, c.outcome);
      EXPECT_EQ(status(d.invoice.id), c.from);
      EXPECT_EQ(log().size(), logged);
      continue;
    }
    ASSERT_TRUE(changed) << changed.error().message;
    EXPECT_EQ(changed->status, c.outcome);
    EXPECT_EQ(status(d.invoice.id), c.outcome);
    auto entries = log();
    // One entry is due even when the status ends where it began. A sent invoice due in May that is
    // asked to be overdue comes out as sent, and the log gains "sent → sent".
    ASSERT_EQ(entries.size(), logged + 1);
    EXPECT_EQ(entries[0].entityId, d.invoice.id);
    EXPECT_EQ(entries[0].action, "update");
    // The summary and the JSON name the status the invoice ended in, not the one requested: a
    // draft due in May asked to be overdue is logged as "draft → sent".
    EXPECT_EQ(entries[0].summary,
              "Invoice " + d.invoice.number + ": " + c.from + " → " + c.outcome);
    EXPECT_EQ(entries[0].before, R"({"status":")" + std::string(c.from) + R"("})");
    EXPECT_EQ(entries[0].after, R"({"status":")" + c.outcome + R"("})");
  }
}

// A request for the status already stored succeeds before the balance and payment rules apply.
// That is why "paid" with 100 still owing passes here, while the same request from sent is
// refused.
TEST_F(StatusTest, RequestingTheStoredStatusWritesNothing) {
  for (const char* s : {"draft", "sent", "overdue", "paid", "void"}) {
    SCOPED_TRACE(s);
    auto d = arrange(s, Owing);  // even a "paid" that owes is left as it is
    // A marker no real timestamp could equal, so a write that refreshed the column would show up
    // below.
    exec("UPDATE invoices SET updated_at = 'before'");
    const auto logged = log().size();
    auto same = svc.ChangeStatus(d.invoice.id, s);
    ASSERT_TRUE(same) << same.error().message;
    EXPECT_EQ(same->status, s);
    EXPECT_EQ(log().size(), logged);
    EXPECT_EQ(text("SELECT updated_at FROM invoices WHERE id = " + std::to_string(d.invoice.id)),
              "before");
  }
}

TEST_F(StatusTest, UnknownStatusesAndInvoicesAreRefused) {
  auto d = create();
  // Status names are matched by case, so "Paid" is as unknown as an empty string. The message
  // quotes the text it was given.
  expectError(svc.ChangeStatus(d.invoice.id, "Paid"), "invalid status \"Paid\"");
  expectError(svc.ChangeStatus(d.invoice.id, ""), "invalid status \"\"");
  // The status is a valid one here, so the refusal can only come from looking up the invoice. Its
  // kind is checked as well as its message.
  auto missing = svc.ChangeStatus(999, "sent");
  expectError(missing, "invoice not found");
  EXPECT_EQ(missing.error().kind, ErrorKind::NotFound);
}

// Follows one invoice through the whole path: a payment of 25 blocks the void, removing it lifts
// the block, and the voided invoice can then go back to draft.
TEST_F(StatusTest, VoidNeedsPaymentsRemovedFirstAndUnvoidReturnsToDraft) {
  auto d = create();
  auto p = pay(d.invoice.id, "25");
  expectError(svc.ChangeStatus(d.invoice.id, "void"),
              "this invoice has payments recorded — remove them before voiding");
  ASSERT_TRUE(svc.DeletePayment(p.payments[0].id));
  EXPECT_EQ(svc.ChangeStatus(d.invoice.id, "void")->status, "void");
  EXPECT_EQ(svc.ChangeStatus(d.invoice.id, "draft")->status, "draft");
}

// Derives from the status fixture to reuse its shapes and arrange; SweepTest and EmailSentTest do
// the same.
class PaymentTest : public StatusTest {};

// No invoice has the id 999, so an input error in the answer shows that the input was checked
// before the lookup.
TEST_F(PaymentTest, InputIsCheckedBeforeTheInvoiceIsRead) {
  struct Case {
    const char *date, *amount, *error;
  };
  // A blank amount counts as zero and gets the same refusal as "0", while a blank date is refused
  // only when it is empty; a single space goes on to the date parser. The last row is one cent
  // above the largest amount allowed.
  const Case cases[] = {
      {"", "10", "payment date is required"},
      {" ", "10", "invalid payment date: parse accounting date \" \": expected YYYY-MM-DD"},
      {"2024-13-01", "10",
       "invalid payment date: parse accounting date \"2024-13-01\": month out of range"},
      {"2024-03-10", "abc", "invalid amount: parse decimal \"abc\": can't convert to decimal"},
      {"2024-03-10", "1,000", "invalid amount: parse decimal \"1,000\": can't convert to decimal"},
      {"2024-03-10", "0", "amount must be greater than zero"},
      {"2024-03-10", "-5", "amount must be greater than zero"},
      {"2024-03-10", "", "amount must be greater than zero"},
      {"2024-03-10", "   ", "amount must be greater than zero"},
      {"2024-03-10", "10.005", "payment amounts can have at most 2 decimal places"},
      {"2024-03-10", "0.001", "payment amounts can have at most 2 decimal places"},
      {"2024-03-10", "1000000000000", "payment amount can't be more than 999999999999.99"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.date) + "|" + c.amount);
    expectError(svc.RecordPayment(999, PaymentInput{c.date, c.amount}), c.error);
  }

  // The amount's own rules already bound its digits; the texts beside it get lengths.
  const std::string long200(200, 'r'), long10000(10000, 'n');
  struct TextCase {
    PaymentInput input;
    const char* error;
  };
  // In the length rows the other texts sit exactly at their limits, so only the field named in the
  // error is too long. The last row has 200, 200 and 10000 characters, passes every input check
  // and gets as far as the missing invoice, which shows that the limits are inclusive.
  const TextCase texts[] = {
      {{"2024-03-10", "1e-99999"}, "payment amounts can have at most 2 decimal places"},
      {{"2024-03-10", std::string(41, '9')}, "payment amount can't be more than 999999999999.99"},
      {{"2024-03-10", "10", long200 + "m", long200, long10000},
       "method is longer than 200 characters"},
      {{"2024-03-10", "10", long200, long200 + "ü", long10000},
       "reference is longer than 200 characters"},
      {{"2024-03-10", "10", long200, long200, long10000 + "ü"},
       "notes is longer than 10000 characters"},
      {{"2024-03-10", "10", long200, long200, long10000}, "invoice not found"},
  };
  for (const auto& c : texts) {
    SCOPED_TRACE(c.error);
    expectError(svc.RecordPayment(999, c.input), c.error);
  }
}

// The balance runs 100, 89.5, 79, -50 as 10.5, 10.5 and 129 are paid. Amounts lose padding and
// trailing zeros before they are stored.
TEST_F(PaymentTest, AmountsAreStoredCanonicallyAndTheBalanceFollows) {
  auto d = create();  // total 100
  auto after = pay(d.invoice.id, " 10.50 ");
  EXPECT_EQ(after.payments.at(0).amount, "10.5");
  EXPECT_EQ(after.invoice.amountPaid, "10.5");
  EXPECT_EQ(after.invoice.balance, "89.5");
  EXPECT_EQ(after.invoice.status, "sent");
  after = pay(d.invoice.id, "10.500");
  EXPECT_EQ(after.payments.at(0).amount, "10.5");
  EXPECT_EQ(after.invoice.balance, "79");
  // Overpaying is accepted and leaves a negative balance.
  after = pay(d.invoice.id, "129");
  EXPECT_EQ(after.invoice.status, "paid");
  EXPECT_EQ(after.invoice.amountPaid, "150");
  EXPECT_EQ(after.invoice.balance, "-50");
  // The balance is a stored column, so the table is checked as well as the returned detail.
  EXPECT_EQ(text("SELECT balance FROM invoices"), "-50");
  // A paid invoice still takes payments.
  after = pay(d.invoice.id, "999999999999.99");
  // From -50, a further 999999999999.99 gives -1000000000049.99. The cap applies to a single
  // payment and not to the balance, which may grow past it.
  EXPECT_EQ(after.invoice.balance, "-1000000000049.99");
}

TEST_F(PaymentTest, OptionalTextIsNullWhenBlankAndTheLogKeepsTheInputAsTyped) {
  auto d = create();
  auto r =
      svc.RecordPayment(d.invoice.id, PaymentInput{"2024-03-10", "10.50", " card ", "  ", "n"});
  ASSERT_TRUE(r) << r.error().message;
  const auto& p = r->payments.at(0);
  // A text that isn't blank keeps its spaces, while the reference of two spaces is stored as null.
  EXPECT_EQ(p.method, " card ");
  EXPECT_FALSE(p.reference);
  EXPECT_EQ(p.notes, "n");
  EXPECT_EQ(p.invoiceId, d.invoice.id);
  auto e = log()[0];
  EXPECT_EQ(e.summary, "Payment USD 10.5 recorded against invoice INV-0001");
  EXPECT_EQ(e.entityId, d.invoice.id);
  EXPECT_FALSE(e.before);
  // The log's after value holds the amount as typed, "10.50", and the blank reference, although
  // the summary above shows 10.5. Parsing both sides keeps differences in spacing from counting.
  EXPECT_EQ(json::Json::parse(*e.after),
            json::Json::parse(R"({"paymentDate":"2024-03-10","amount":"10.50","method":" card ",
                                  "reference":"  ","notes":"n"})"));
}

TEST_F(PaymentTest, PaymentsAreListedNewestDateFirstThenNewestRecorded) {
  auto d = create();
  pay(d.invoice.id, "1", "2024-03-05");
  pay(d.invoice.id, "2", "2024-03-20");
  auto last = pay(d.invoice.id, "3", "2024-03-05");
  ASSERT_EQ(last.payments.size(), 3u);
  // The payment of 2 has the latest date. Of the two dated 2024-03-05, 3 was recorded after 1 and
  // so comes before it.
  EXPECT_EQ(last.payments[0].amount, "2");
  EXPECT_EQ(last.payments[1].amount, "3");
  EXPECT_EQ(last.payments[2].amount, "1");
}

TEST_F(PaymentTest, DraftsAndVoidedInvoicesTakeNoPayments) {
  auto draft = create("draft");
  expectError(svc.RecordPayment(draft.invoice.id, PaymentInput{"2024-03-10", "10"}),
              "mark the invoice as sent before recording payments");
  auto voided = create("sent");
  ASSERT_TRUE(svc.ChangeStatus(voided.invoice.id, "void"));
  expectError(svc.RecordPayment(voided.invoice.id, PaymentInput{"2024-03-10", "10"}),
              "cannot record a payment on a voided invoice");
  // Counted before the overdue invoice below is paid, so a row found here could only come from one
  // of the two refusals.
  EXPECT_EQ(count("SELECT COUNT(*) FROM invoice_payments"), 0);
  auto overdue = arrange("overdue", OwingPastDue);
  // Paying 10 of 100 leaves the invoice owing and past due, so it stays overdue.
  EXPECT_EQ(pay(overdue.invoice.id, "10").invoice.status, "overdue");
}

TEST_F(PaymentTest, RemovingThePaymentOfAPaidInvoiceReopensItByItsDueDate) {
  struct Case {
    const char* dueDate;
    const char* method;
    const char* expected;
    const char* before;
  };
  // Today is 2024-04-15. A due date of 2024-04-01 has passed and gives overdue; one on the day
  // itself has not, and gives sent like the later date.
  const Case cases[] = {
      {"2024-04-01", "", "overdue", R"({"amount":"100","method":""})"},
      {"2024-04-15", "bank", "sent", R"({"amount":"100","method":"bank"})"},
      {"2024-05-01", "", "sent", R"({"amount":"100","method":""})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dueDate);
    auto in = input();
    in.dueDate = c.dueDate;
    auto d = create(in);
    auto paid = svc.RecordPayment(d.invoice.id, PaymentInput{"2024-03-10", "100.00", c.method});
    ASSERT_EQ(paid->invoice.status, "paid");
    auto removed = svc.DeletePayment(paid->payments[0].id);
    ASSERT_TRUE(removed) << removed.error().message;
    EXPECT_EQ(removed->invoice.status, c.expected);
    EXPECT_EQ(removed->invoice.balance, "100");
    EXPECT_EQ(removed->invoice.amountPaid, "0");
    EXPECT_TRUE(removed->payments.empty());
    auto e = log()[0];
    EXPECT_EQ(e.entityId, d.invoice.id);
    EXPECT_EQ(e.summary, "Payment of 100 removed from invoice " + d.invoice.number);
    // The log keeps the removed payment's amount in its stored form, 100 for the 100.00 typed, and
    // an empty string where no method was given. Nothing is left to describe afterwards, so there
    // is no after value.
    EXPECT_EQ(e.before, c.before);
    EXPECT_FALSE(e.after);
  }
  auto missing = svc.DeletePayment(4242);
  expectError(missing, "payment not found");
  EXPECT_EQ(missing.error().kind, ErrorKind::NotFound);
}

TEST_F(PaymentTest, PaymentsCanBeRemovedWhateverTheStatus) {
  // Only arrange can build this, as the service refuses both to void an invoice with payments and
  // to pay a voided one. Removal restores the balance to 100 but doesn't reopen the invoice.
  auto d = arrange("void", PartPaidPastDue);
  auto removed = svc.DeletePayment(d.payments.at(0).id);
  ASSERT_TRUE(removed) << removed.error().message;
  EXPECT_EQ(removed->invoice.status, "void");
  EXPECT_EQ(removed->invoice.balance, "100");
}

class SweepTest : public StatusTest {};

// Five invoices cover the sweep's choices, and three sweeps follow: one that flips two of them,
// one that finds nothing more to do, and one on the next day.
TEST_F(SweepTest, FlipsPastDueSentInvoicesOnceAndLeavesTheDayItselfAlone) {
  auto owing = arrange("sent", OwingPastDue);         // INV-0001: overdue
  auto settled = arrange("sent", NothingDuePastDue);  // INV-0002: paid
  auto in = input();
  in.dueDate = "2024-04-15";
  auto dueToday = create(in);                          // INV-0003: untouched today
  auto draft = arrange("draft", OwingPastDue);         // INV-0004: drafts are not swept
  auto already = arrange("overdue", PartPaidPastDue);  // INV-0005
  const auto logged = log().size();

  auto flipped = svc.MarkOverdue();
  ASSERT_TRUE(flipped) << flipped.error().message;
  // The count takes in both kinds of change, the invoice made overdue and the settled one
  // corrected to paid.
  EXPECT_EQ(*flipped, 2);
  EXPECT_EQ(status(owing.invoice.id), "overdue");
  EXPECT_EQ(status(settled.invoice.id), "paid");
  EXPECT_EQ(status(dueToday.invoice.id), "sent");
  EXPECT_EQ(status(draft.invoice.id), "draft");
  EXPECT_EQ(status(already.invoice.id), "overdue");

  auto entries = log();
  ASSERT_EQ(entries.size(), logged + 2);
  // The log runs newest first and the sweep reached INV-0001 before INV-0002, so the earlier
  // change is entry 1.
  EXPECT_EQ(entries[1].summary, "Invoice INV-0001 marked overdue (was due 2024-03-31)");
  EXPECT_EQ(entries[1].entityId, owing.invoice.id);
  EXPECT_EQ(entries[1].before, R"({"status":"sent"})");
  EXPECT_EQ(entries[1].after, R"({"status":"overdue"})");
  EXPECT_EQ(entries[0].summary,
            "Invoice INV-0002 marked paid, as its balance was already settled but it was still "
            "listed as sent");
  EXPECT_EQ(entries[0].after, R"({"status":"paid"})");

  EXPECT_EQ(*svc.MarkOverdue(), 0);
  EXPECT_EQ(log().size(), logged + 2);

  // Moving the fixture's date on by one day puts INV-0003, due 2024-04-15, in the past, and the
  // next sweep takes it.
  today = "2024-04-16";
  EXPECT_EQ(*svc.MarkOverdue(), 1);
  EXPECT_EQ(status(dueToday.invoice.id), "overdue");
  EXPECT_EQ(log()[0].summary, "Invoice INV-0003 marked overdue (was due 2024-04-15)");
}

TEST_F(SweepTest, AnOverdueInvoiceWhoseDueDateMovesIsBroughtBackBySavingNotBySweeping) {
  auto d = arrange("sent", OwingPastDue);
  ASSERT_EQ(*svc.MarkOverdue(), 1);
  // Changed by SQL so that the service gets no chance to work out the status again; the sweep then
  // meets an overdue invoice that is no longer late.
  exec("UPDATE invoices SET due_date = '2024-06-01'");
  EXPECT_EQ(*svc.MarkOverdue(), 0);
  EXPECT_EQ(status(d.invoice.id), "overdue");
  // The save asks for overdue and gets sent, because the new due date is still ahead of today.
  auto in = input("overdue");
  in.dueDate = "2024-06-01";
  EXPECT_EQ(svc.Update(d.invoice.id, in)->invoice.status, "sent");
}

class EmailSentTest : public StatusTest {};

TEST_F(EmailSentTest, ADraftBecomesSentOrPaidAndEveryEmailIsLogged) {
  struct Case {
    const char* stored;
    Shape shape;
    const char* after;
  };
  // Only a draft changes status when it is emailed. It becomes paid if nothing is owed and sent
  // otherwise, and the other statuses stay as they are.
  const Case cases[] = {
      {"draft", Owing, "sent"},
      {"draft", OwingPastDue, "sent"},  // the sweep makes it overdue later
      {"draft", NothingDuePastDue, "paid"},
      {"sent", Owing, "sent"},
      {"overdue", OwingPastDue, "overdue"},
      {"paid", FullyPaid, "paid"},
      {"void", Owing, "void"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.stored) + " " + std::to_string(c.shape));
    auto d = arrange(c.stored, c.shape);
    const auto logged = log().size();
    auto sent = svc.RecordEmailSent(d.invoice.id, "Ann <ann@acme.test>");
    ASSERT_TRUE(sent) << sent.error().message;
    EXPECT_EQ(sent->invoice.status, c.after);
    EXPECT_EQ(sent->lines.size(), 1u);
    auto entries = log();
    // An entry is written even when the status stays put; its before and after then hold the same
    // status, and the after value adds the recipient.
    ASSERT_EQ(entries.size(), logged + 1);
    EXPECT_EQ(entries[0].summary,
              "Invoice " + d.invoice.number + " emailed to Ann <ann@acme.test>");
    EXPECT_EQ(entries[0].before, R"({"status":")" + std::string(c.stored) + R"("})");
    EXPECT_EQ(json::Json::parse(*entries[0].after),
              (json::Json{{"status", c.after}, {"emailedTo", "Ann <ann@acme.test>"}}));
  }
  expectError(svc.RecordEmailSent(999, "x@y.z"), "invoice not found");
}

}  // namespace
}  // namespace ledgora::invoices
