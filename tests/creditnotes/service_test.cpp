// Credit notes made from invoices: what issuing one does to the invoice,
// the limit of what the invoice charged, drafts against final notes, and
// every write leaving its activity row or nothing at all.
#include <functional>

#include "credit_note_fixture.h"
#include "support/table_dump.h"

namespace ledgora::creditnotes {
namespace {

using invoices::testing::line;
using testing::creditLine;

// Tests for creating and issuing a note: which invoices accept one, what is copied from them, and
// how the balance and status follow.
class IssueTest : public testing::CreditNoteTest {};

// The invoice total is 120, and the balance after issuing is 120 less what was paid and credited.
// With 84 paid and 36 credited it reaches 0 and the invoice turns paid; with 50 paid it is 34 and
// the invoice stays sent. A paid invoice keeps its status while its balance goes negative.
TEST_F(IssueTest, AnIssuedCreditLowersTheBalanceAsAPaymentDoesAndSettlesTheInvoiceAtZero) {
  struct Case {
    const char* name;
    const char* paid;  // "" for no payment
    bool full;
    // The tax of 20 percent comes on top, so a price of 30 credits 36 and a price of 10 credits
    // 12. It is empty for a full credit, which takes its lines from the invoice.
    const char* credited;  // the partial line's price, tax-free
    const char* total;     // of the credit note
    const char* balance;
    const char* status;
  };
  // Each invoice charges 100 + 20% tax on two lines of 50.
  const Case cases[] = {
      {"sent, credited in full", "", true, "", "120", "0", "paid"},
      {"sent, credited in part", "", false, "30", "36", "84", "sent"},
      {"part paid, credit covers the rest", "84", false, "30", "36", "0", "paid"},
      {"part paid, credited in part", "50", false, "30", "36", "34", "sent"},
      {"paid, credited in full: the customer is owed it all", "120", true, "", "120", "-120",
       "paid"},
      {"paid, credited in part", "120", false, "10", "12", "-12", "paid"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto inv =
        create("sent", {line("Design", "1", "50", "", "20"), line("Build", "1", "50", "", "20")});
    const int64_t id = inv.invoice.id;
    // Tests the first character, so an empty string means that no payment is made.
    if (*c.paid) pay(id, c.paid);
    // Taken after the payment, because paying the whole 120 already turns the invoice paid and the
    // draft must be compared with that.
    const auto statusBefore = invoice(id).status;
    auto in =
        c.full ? full(id) : partial(id, {creditLine("Design, in part", "1", c.credited, "20")});
    auto made = draft(in);
    EXPECT_EQ(made.creditNote.total, c.total);
    // A draft changes nothing on the invoice.
    EXPECT_EQ(invoice(id).status, statusBefore);
    // The amount is read straight from the column, so it is the stored figure that has to stay 0
    // while the note is a draft.
    EXPECT_EQ(text("SELECT amount_credited FROM invoices WHERE id = " + std::to_string(id)), "0");

    auto done = issue(made.creditNote.id);
    EXPECT_EQ(done.creditNote.status, "issued");
    // The moment of issue comes from the fixture's clock, which lets the test compare it exactly.
    EXPECT_EQ(done.creditNote.issuedAt, dayClock.Timestamp());
    const auto after = invoice(id);
    EXPECT_EQ(after.balance, c.balance);
    EXPECT_EQ(after.status, c.status);
    EXPECT_EQ(text("SELECT amount_credited FROM invoices WHERE id = " + std::to_string(id)),
              c.total);
  }
}

// A full credit is a copy of the invoice's lines, made when the note is created. The first line
// has a quantity, a discount and a tax label, so a field dropped in copying would show up here or
// in the totals.
TEST_F(IssueTest, ACreditInFullCopiesEveryLineWithTheLineItCreditsAndTheInvoicesParties) {
  auto inv = create(
      "sent", {line("Design", "2", "12.345", "10", "20", "VAT"), line("Hosting", "3", "9.99")});
  // The payment of 5 shows that a full credit covers the invoice's total and not just the balance
  // still open.
  inv = pay(inv.invoice.id, "5");
  auto made = draft(full(inv.invoice.id));
  const auto& cn = made.creditNote;
  EXPECT_EQ(cn.number, "CN-0001");
  EXPECT_EQ(cn.status, "draft");
  EXPECT_EQ(cn.invoiceNumber, inv.invoice.number);
  // The note carries the invoice's date beside its own. Its own date falls back to today because
  // the input gives none.
  EXPECT_EQ(cn.invoiceIssueDate, "2024-03-01");
  EXPECT_EQ(cn.customerId, inv.invoice.customerId);
  EXPECT_EQ(cn.customerName, "Acme Ltd");
  EXPECT_EQ(cn.currencyCode, "USD");
  EXPECT_EQ(cn.issueDate, today);
  // Empty until the note is issued; being created does not count.
  EXPECT_EQ(cn.issuedAt, "");
  EXPECT_EQ(cn.subtotal, inv.invoice.subtotal);
  EXPECT_EQ(cn.taxTotal, inv.invoice.taxTotal);
  EXPECT_EQ(cn.total, inv.invoice.total);
  ASSERT_EQ(made.lines.size(), inv.lines.size());
  for (size_t i = 0; i < inv.lines.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& a = made.lines[i];
    const auto& b = inv.lines[i];
    // Each copied line points back to the invoice line at the same position, which ties the credit
    // to what it corrects.
    EXPECT_EQ(a.invoiceLineId, b.id);
    EXPECT_EQ(a.description, b.description);
    EXPECT_EQ(a.quantity, b.quantity);
    EXPECT_EQ(a.unitPrice, b.unitPrice);
    EXPECT_EQ(a.discountPercent, b.discountPercent);
    EXPECT_EQ(a.taxLabel, b.taxLabel);
    EXPECT_EQ(a.lineTotal, b.lineTotal);
  }
  // Lines given with a full credit are not what it credits.
  auto in = full(inv.invoice.id);
  in.lines = {creditLine("Ignored", "1", "1")};
  EXPECT_EQ(draft(in).lines.size(), inv.lines.size());
}

// The refusals all come from Create, so nothing may be stored, not even a number taken from the
// sequence.
TEST_F(IssueTest, APartialCreditChecksItsLinesAsAnInvoiceDoes) {
  auto inv = create("sent", {line("Work", "1", "100")});
  // Its line exists in the database but belongs to INV-0002, so a check that only looked for the
  // line's id would let it through.
  auto other = create("sent", {line("Other", "1", "100")});
  struct Case {
    const char* name;
    std::vector<LineInput> lines;
    const char* message;
  };
  const Case cases[] = {
      {"no lines", {}, "A partial credit needs at least one line."},
      {"blank description", {creditLine(" ", "1", "5")}, "line 1: description is required"},
      {"bad number",
       {creditLine("A", "1", "5"), creditLine("B", "x", "5")},
       "line 2: quantity \"x\" is not a valid number"},
      {"another invoice's line",
       {creditLine("Other", "1", "5", "", other.lines[0].id)},
       "line 1: the line it credits is not on invoice INV-0001."},
      {"nothing credited",
       {creditLine("Free", "0", "5")},
       "A credit note must credit a positive amount; these lines come to USD 0.00."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectError(notes.Create(partial(inv.invoice.id, c.lines)), c.message);
  }
  auto in = partial(inv.invoice.id, {creditLine("Work", "1", "5")});
  // The invoice is dated 2024-03-01, so this is one day too early in a leap year's February terms,
  // the 29th lying between them.
  in.issueDate = "2024-02-28";
  expectError(notes.Create(in),
              "A credit note can't be dated before the invoice it corrects (2024-03-01).");
  in.issueDate = "2024-13-01";
  // Month 13 does not exist. Only the refusal is checked here, not its wording.
  EXPECT_FALSE(notes.Create(in));
  EXPECT_EQ(count("SELECT COUNT(*) FROM credit_notes"), 0);
  // The setting that holds the next number has no row yet, which shows that a refused note uses up
  // no number.
  EXPECT_EQ(text("SELECT value FROM settings WHERE key = 'CREDIT_NOTE_NUMBER_NEXT'"), "<none>");
}

// The status is checked when the note is created and again when it is issued, since the invoice
// can change between the two.
TEST_F(IssueTest, OnlyASentOverdueOrPaidInvoiceCanBeCredited) {
  auto drafted = create("draft");
  auto voided = create("sent");
  ASSERT_TRUE(svc.ChangeStatus(voided.invoice.id, "void"));
  auto overdue = create("sent");
  ASSERT_TRUE(svc.MarkOverdue());
  // Guards the setup: if the invoice had not turned overdue, the allowed case below would only be
  // testing a sent one.
  ASSERT_EQ(status(overdue.invoice.id), "overdue");
  struct Case {
    int64_t invoiceId;
    const char* message;  // nullptr: allowed
  };
  const Case cases[] = {
      {drafted.invoice.id,
       "Invoice INV-0001 is still a draft: only a sent, overdue or paid invoice can be credited. "
       "Edit or delete the draft instead."},
      {voided.invoice.id,
       "Invoice INV-0002 is void: only a sent, overdue or paid invoice can be credited."},
      {9999, "invoice not found"},
      {overdue.invoice.id, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.invoiceId);
    auto made = notes.Create(full(c.invoiceId));
    if (c.message) {
      expectError(made, c.message);
    } else {
      EXPECT_TRUE(made) << made.error().message;
    }
  }
  // An invoice voided after its credit was drafted can no longer take it.
  auto later = create("sent");
  // Drafted while the invoice was still sent, so creation succeeds and only issuing can notice the
  // void.
  auto pending = draft(full(later.invoice.id));
  ASSERT_TRUE(svc.ChangeStatus(later.invoice.id, "void"));
  expectError(notes.Issue(pending.creditNote.id),
              "Invoice INV-0004 is void: only a sent, overdue or paid invoice can be credited.");
  // The refused issue leaves the note a draft.
  EXPECT_EQ(notes.Get(pending.creditNote.id)->creditNote.status, "draft");
}

// Tests for the rule that the issued credits on an invoice may not add up to more than its total,
// seen from both sides: adding a credit and lowering the invoice.
class LimitTest : public testing::CreditNoteTest {};

// With 60 of 100 issued, a further 40.01 makes 100.01 and is refused, while 40 makes exactly 100
// and is accepted. The same sum is checked by Create, Update and Issue.
TEST_F(LimitTest, CreditsMayNotExceedWhatTheInvoiceChargedCountingOnlyIssuedOnes) {
  auto inv = create("sent", {line("Work", "1", "100")});
  const auto id = inv.invoice.id;
  issued(partial(id, {creditLine("First", "1", "60")}));
  // A draft takes nothing off the invoice, so it does not count.
  auto waiting = draft(partial(id, {creditLine("Waiting", "1", "30")}));

  expectError(notes.Create(partial(id, {creditLine("Too much", "1", "40.01")})),
              "This credit of USD 40.01 would bring the credits on invoice INV-0001 to USD "
              "100.01, more than the USD 100.00 it charged.");
  // A full credit asks for the whole 100 and not for the 40 that is left, so it is refused once
  // part of the invoice has been credited.
  expectError(notes.Create(full(id)),
              "This credit of USD 100.00 would bring the credits on invoice INV-0001 to USD "
              "160.00, more than the USD 100.00 it charged.");
  auto rest = draft(partial(id, {creditLine("The rest", "1", "40")}));
  issue(rest.creditNote.id);
  EXPECT_EQ(invoice(id).balance, "0");
  EXPECT_EQ(invoice(id).status, "paid");

  // Issuing checks again against what was issued meanwhile.
  expectError(notes.Issue(waiting.creditNote.id),
              "This credit of USD 30.00 would bring the credits on invoice INV-0001 to USD "
              "130.00, more than the USD 100.00 it charged.");
  // With the invoice used up, even an edit that shrinks the draft to one cent is refused.
  expectError(notes.Update(waiting.creditNote.id, partial(id, {creditLine("Less", "1", "0.01")})),
              "This credit of USD 0.01 would bring the credits on invoice INV-0001 to USD "
              "100.01, more than the USD 100.00 it charged.");
  EXPECT_EQ(notes.Get(waiting.creditNote.id)->creditNote.status, "draft");
  EXPECT_EQ(invoice(id).balance, "0");
}

// The new total is compared with the issued 60 only: 59.99 is refused and 60 is allowed. Counting
// the draft of 40 as well would have refused both.
TEST_F(LimitTest, AnEditMayNotLeaveTheInvoiceChargingLessThanItsIssuedCredits) {
  auto inv = create("sent", {line("Work", "1", "100")});
  const auto id = inv.invoice.id;
  issued(partial(id, {creditLine("Returned", "1", "60")}));
  // A draft takes nothing off, so it does not hold the invoice up.
  draft(partial(id, {creditLine("Waiting", "1", "40")}));

  expectError(svc.Update(id, input("sent", {line("Work", "1", "59.99")})),
              "the credit notes issued on this invoice credit USD 60.00, more than the USD 59.99 "
              "these lines charge — an invoice can't charge less than was credited on it");
  // After the refusal the invoice has its old total of 100 and a balance of 100 - 60 = 40.
  EXPECT_EQ(invoice(id).total, "100");
  EXPECT_EQ(invoice(id).balance, "40");

  auto edited = svc.Update(id, input("sent", {line("Work", "1", "60")}));
  ASSERT_TRUE(edited) << edited.error().message;
  // Lowering the total to exactly the credited 60 leaves nothing to pay, so the edit itself turns
  // the invoice paid.
  EXPECT_EQ(edited->invoice.balance, "0");
  EXPECT_EQ(edited->invoice.status, "paid");
}

// The draft already credits the whole 100. Adding it to its own replacement would give 200 and
// refuse an edit that changes nothing.
TEST_F(LimitTest, ADraftBeingEditedDoesNotCountAgainstItself) {
  auto inv = create("sent", {line("Work", "1", "100")});
  auto made = draft(full(inv.invoice.id));
  auto edited = notes.Update(made.creditNote.id, full(inv.invoice.id));
  ASSERT_TRUE(edited) << edited.error().message;
  issue(made.creditNote.id);
  EXPECT_EQ(invoice(inv.invoice.id).balance, "0");
}

// Tests for what may be done with a note before and after it is issued, and for the extras it
// carries, such as VAT exemptions and the PDF.
class DraftTest : public testing::CreditNoteTest {};

// Follows one note through an edit, the deletion of a neighbour and then its issue, after which
// each attempt to change it must fail and leave it as it was.
TEST_F(DraftTest, ADraftCanBeEditedAndDeletedButAnIssuedNoteIsFinal) {
  auto inv = create("sent", {line("Work", "1", "100"), line("Travel", "1", "50")});
  auto made = draft(partial(inv.invoice.id, {creditLine("Work", "1", "20", "", inv.lines[0].id)}));

  // These two lines replace the single one of the draft: 50 + 2 x 5 = 60. The second names no
  // invoice line, which is allowed and reads back as id 0.
  auto in = partial(inv.invoice.id, {creditLine("Travel", "1", "50", "", inv.lines[1].id),
                                     creditLine("Goodwill", "2", "5")});
  in.issueDate = "2024-04-20";
  in.reason = "Travel was not needed";
  // Text made only of spaces is stored as no notes at all.
  in.notes = "  ";
  auto edited = notes.Update(made.creditNote.id, in);
  ASSERT_TRUE(edited) << edited.error().message;
  // An edit keeps the number given at creation.
  EXPECT_EQ(edited->creditNote.number, made.creditNote.number);
  EXPECT_EQ(edited->creditNote.issueDate, "2024-04-20");
  EXPECT_EQ(edited->creditNote.reason, "Travel was not needed");
  EXPECT_EQ(edited->creditNote.notes, std::nullopt);
  EXPECT_EQ(edited->creditNote.total, "60");
  ASSERT_EQ(edited->lines.size(), 2u);
  EXPECT_EQ(edited->lines[0].invoiceLineId, inv.lines[1].id);
  EXPECT_EQ(edited->lines[1].invoiceLineId, 0);
  EXPECT_EQ(edited->lines[1].description, "Goodwill");
  // Counts the whole table: two rows mean that the edit removed the old line instead of adding to
  // it.
  EXPECT_EQ(count("SELECT COUNT(*) FROM credit_note_lines"), 2);

  auto gone = draft(full(inv.invoice.id));
  ASSERT_TRUE(notes.Delete(gone.creditNote.id));
  expectError(notes.Get(gone.creditNote.id), "credit note not found");
  EXPECT_EQ(notes.Get(gone.creditNote.id).error().kind, ErrorKind::NotFound);
  // The deleted note had copied both invoice lines, so a count back at 2 shows that its lines went
  // with it.
  EXPECT_EQ(count("SELECT COUNT(*) FROM credit_note_lines"), 2);

  issue(made.creditNote.id);
  // Editing and deleting share this message, while issuing a second time has its own.
  const std::string kFinal =
      "An issued credit note is final: it can be neither edited nor deleted.";
  expectError(notes.Update(made.creditNote.id, in), kFinal);
  auto deleted = notes.Delete(made.creditNote.id);
  expectError(deleted, kFinal);
  expectError(notes.Issue(made.creditNote.id), "Credit note CN-0001 is already issued.");
  EXPECT_EQ(notes.Get(made.creditNote.id)->creditNote.total, "60");
  // The issued note credits 60 of the invoice's 150, and the refused calls after it have not moved
  // the balance from 90.
  EXPECT_EQ(invoice(inv.invoice.id).balance, "90");
  expectError(notes.Delete(9999), "credit note not found");
}

// Exemptions given with the note take the place of the invoice's; they are not added to them,
// which is why the size stays 1.
TEST_F(DraftTest, VatExemptionsComeFromTheInvoiceUnlessOthersAreGiven) {
  auto in = input("sent", {line("Course", "1", "100")});
  // The line's category has to be the one the exemption below is given for, here E.
  in.lines[0].vatCategory = "E";
  in.vatExemptions = {{"E", "VATEX-EU-132-1I", "School education"}};
  auto inv = create(in);
  auto copied = draft(full(inv.invoice.id));
  ASSERT_EQ(copied.vatExemptions.size(), 1u);
  EXPECT_EQ(copied.vatExemptions[0].reasonCode, "VATEX-EU-132-1I");
  EXPECT_EQ(copied.lines[0].vatCategory, "E");

  auto own = partial(inv.invoice.id, {creditLine("Course", "1", "10")});
  own.lines[0].vatCategory = "E";
  own.vatExemptions = {{"E", "", "Exempt training"}};
  auto given = draft(own);
  ASSERT_EQ(given.vatExemptions.size(), 1u);
  EXPECT_EQ(given.vatExemptions[0].reasonText, "Exempt training");
}

// The renderer is a function set from outside and may be empty, in which case the caller gets a
// message fit for the user instead of a call into an empty function.
TEST_F(DraftTest, RenderingWithoutARendererIsRefusedAndWithOneHandsItTheCreditNote) {
  auto made = draft(full(create().invoice.id));
  expectError(notes.RenderPDF(made.creditNote.id),
              "couldn't render the PDF — please report this bug (Settings → App → Open log)");
  // The stub puts the note's number in its output, so the result shows which credit note it was
  // handed.
  notes.renderer = [](const Detail& d) -> Result<std::string> {
    return "%PDF " + d.creditNote.number;
  };
  // Gives back the loaded note together with the rendered bytes.
  auto rendered = GetAndRenderPDF(notes, made.creditNote.id);
  ASSERT_TRUE(rendered) << rendered.error().message;
  EXPECT_EQ(rendered->first.creditNote.id, made.creditNote.id);
  EXPECT_EQ(rendered->second, "%PDF CN-0001");
  // The renderer is set by now, so this error comes from looking up the note.
  expectError(notes.RenderPDF(9999), "credit note not found");
}

// Tests for the activity rows written beside each change.
class ActivityTest : public testing::CreditNoteTest {};

// Five writes must leave five rows: create, update and issue for CN-0001, then create and delete
// for CN-0002. The draft that is dropped held the last number, so its row says that the number
// will be used again.
TEST_F(ActivityTest, EveryChangeLeavesARowSayingWhatHappened) {
  auto inv = create("sent", {line("Work", "1", "100")});
  auto kept = draft(partial(inv.invoice.id, {creditLine("Work", "1", "25")}));
  ASSERT_TRUE(
      notes.Update(kept.creditNote.id, partial(inv.invoice.id, {creditLine("Work", "1", "30")})));
  issue(kept.creditNote.id);
  auto dropped = draft(partial(inv.invoice.id, {creditLine("Work", "1", "5")}));
  ASSERT_TRUE(notes.Delete(dropped.creditNote.id));

  auto rows = creditLog();  // newest first
  ASSERT_EQ(rows.size(), 5u);
  struct Want {
    const char* action;
    const char* summary;
    bool before, after;
  };
  // A create has nothing before it and a delete nothing after it, while an update and an issue
  // have both. The order is the reverse of the calls above.
  const Want want[] = {
      {"delete", "Credit note CN-0002 deleted; its number will be used again", true, false},
      {"create", "Credit note CN-0002 created against invoice INV-0001 for Acme Ltd, USD 5", false,
       true},
      {"issue", "Credit note CN-0001 issued: invoice INV-0001 credited USD 30", true, true},
      {"update", "Credit note CN-0001 updated", true, true},
      {"create", "Credit note CN-0001 created against invoice INV-0001 for Acme Ltd, USD 25", false,
       true},
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(want[i].summary);
    EXPECT_EQ(rows[i].entityType, "credit_note");
    EXPECT_EQ(rows[i].action, want[i].action);
    EXPECT_EQ(rows[i].summary, want[i].summary);
    EXPECT_EQ(rows[i].before.has_value(), want[i].before);
    EXPECT_EQ(rows[i].after.has_value(), want[i].after);
  }
  // Index 3 is the update from 25 to 30, and index 2 is the issue.
  EXPECT_EQ(json::Json::parse(*rows[3].before)["total"], "25");
  EXPECT_EQ(json::Json::parse(*rows[3].after)["total"], "30");
  EXPECT_EQ(json::Json::parse(*rows[2].after)["status"], "issued");
}

// Every write with a trigger that makes its activity row fail: the change
// made before it must not survive.
class AtomicityTest : public testing::CreditNoteTest {
 protected:
  // Settings belong to the snapshot because the next credit note number is kept there: a create
  // that is undone must not use a number, and a delete that is undone must not give one back.
  std::string state() {
    return ledgora::testing::DumpTables(
        *database, {"invoices", "credit_notes", "credit_note_lines", "credit_note_vat_exemptions",
                    "settings", "activity_log"});
  }
};

// The trigger refuses the last step of each write, so the rows written earlier in the same call
// have to be rolled back. Each case leaves the state unchanged, so the next one starts from the
// same point.
TEST_F(AtomicityTest, AWriteWhoseActivityRowFailsLeavesNoTrace) {
  auto inv = create("sent", {line("Work", "1", "100")});
  auto first = draft(partial(inv.invoice.id, {creditLine("Work", "1", "10")}));
  auto last = draft(partial(inv.invoice.id, {creditLine("Work", "1", "20")}));
  const auto before = state();
  // RAISE(ABORT) undoes only the failing insert and leaves the transaction open, so it is up to
  // the service to roll back the rest. Being TEMP, the trigger exists for this connection only and
  // is not part of the stored schema.
  exec(
      "CREATE TEMP TRIGGER fail_activity BEFORE INSERT ON main.activity_log "
      "BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
  // Drops the returned note and keeps only success or error, so calls with different result types
  // fit in one table. Delete returns a Status already and needs no conversion.
  auto asStatus = [](auto r) -> Status {
    if (r) return Ok();
    return tl::unexpected(r.error());
  };
  // The inputs are valid and within the invoice's 100, since drafts do not count, so the only
  // thing left to fail is the activity row.
  const std::pair<const char*, std::function<Status()>> cases[] = {
      {"create", [&] { return asStatus(notes.Create(full(inv.invoice.id))); }},
      {"update",
       [&] {
         return asStatus(notes.Update(first.creditNote.id,
                                      partial(inv.invoice.id, {creditLine("X", "1", "9")})));
       }},
      {"issue", [&] { return asStatus(notes.Issue(first.creditNote.id)); }},
      {"delete the last number", [&] { return notes.Delete(last.creditNote.id); }},
  };
  for (const auto& [name, run] : cases) {
    SCOPED_TRACE(name);
    auto r = run();
    ASSERT_FALSE(r);
    // The message has to be the injected one; any other error would mean the write stopped before
    // it reached the log.
    EXPECT_EQ(r.error().message, "insert activity_log: injected failure");
    EXPECT_EQ(state(), before);
  }
  exec("DROP TRIGGER temp.fail_activity");
  // CN-0001 and CN-0002 still exist, so the next number must be 3: the failed create skipped none
  // and the failed delete freed none.
  EXPECT_EQ(draft(full(inv.invoice.id)).creditNote.number, "CN-0003");
}

}  // namespace
}  // namespace ledgora::creditnotes
