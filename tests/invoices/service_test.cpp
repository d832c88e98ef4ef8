/*
 * Exercises the invoice service against a database: numbering, creation, editing, deletion,
 * listing and PDF rendering. Tests build an input, change what matters, call the service, then
 * compare the returned detail with the tables, the settings counter and the activity log, whose
 * newest entry comes first. A recurring pattern is the refusal table, where an otherwise valid
 * input is spoiled and the rows and the log must stay as they were. Invoice numbers, ids and the
 * counter depend on the order of creates within a test.
 */
#include <fmt/format.h>

#include "invoice_fixture.h"

namespace ledgora::invoices {
namespace {

using testing::line;

class NumberingTest : public testing::InvoiceTest {
 protected:
  // Goes straight to the table, past the settings service, so that unusable values can be stored
  // too. The upsert lets a test set the same key again and again.
  void setSetting(const std::string& key, const std::string& value) {
    auto done = database->Read([&](db::Conn& c) {
      return c.Exec(
          "INSERT INTO settings (key, value, updated_at) VALUES (?, ?, 't') "
          "ON CONFLICT (key) DO UPDATE SET value = excluded.value",
          key, value);
    });
    ASSERT_TRUE(done) << done.error().message;
  }
  std::string counter() {
    return text("SELECT value FROM settings WHERE key = 'INVOICE_NUMBER_NEXT'");
  }
};

// No settings row exists yet, so prefix, padding and start come from defaults. The counter holds
// the next number to hand out, not the last one used: after INV-0001 it is 2.
TEST_F(NumberingTest, WithNothingStoredTheFirstInvoiceIsINV0001AndTheCounterMovesToTwo) {
  EXPECT_EQ(create().invoice.number, "INV-0001");
  EXPECT_EQ(counter(), "2");
  EXPECT_EQ(create().invoice.number, "INV-0002");
  EXPECT_EQ(counter(), "3");
}

TEST_F(NumberingTest, PrefixIsKeptAsStoredAndPaddingOutsideOneToTenMeansFour) {
  struct Case {
    const char *prefix, *next, *padding, *number, *counterAfter;
  };
  // Padding "0", "11", "x" and "-2" fall back to four digits. Spaces around the number and the
  // padding are dropped while those in the prefix stay: " P " and " 42 " give " P 42", and the
  // counter comes back as a plain "43". A leading plus is accepted.
  const Case cases[] = {
      {"INV-", "1", "0", "INV-0001", "2"},
      {"", "5", "11", "0005", "6"},
      {"A/", "7", "x", "A/0007", "8"},
      {"B-", "1000", "3", "B-1000", "1001"},  // never cut when longer
      {"C-", "1", "10", "C-0000000001", "2"},
      {" P ", " 42 ", " 2 ", " P 42", "43"},
      {"D", "+12345", "1", "D12345", "12346"},
      {"E-", "3", "-2", "E-0003", "4"},
  };
  // The cases share one database, so their resulting numbers must differ from each other; a repeat
  // would be refused as a duplicate.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.prefix) + "|" + c.next + "|" + c.padding);
    setSetting("INVOICE_NUMBER_PREFIX", c.prefix);
    setSetting("INVOICE_NUMBER_NEXT", c.next);
    setSetting("INVOICE_NUMBER_PADDING", c.padding);
    EXPECT_EQ(create().invoice.number, c.number);
    EXPECT_EQ(counter(), c.counterAfter);
  }
}

// 9223372036854775807 fits in 64 bits but leaves no room for the number after it, which the
// counter must store; the twenty-digit value doesn't fit at all. An empty or blank row is refused
// as well, unlike a missing row, which starts at 1.
TEST_F(NumberingTest, AnUnusableNextNumberRefusesEveryCreateAndChangesNothing) {
  for (const char* stored :
       {"abc", "0", "-3", "1.5", "", " ", "9223372036854775807", "99999999999999999999"}) {
    SCOPED_TRACE(stored);
    setSetting("INVOICE_NUMBER_NEXT", stored);
    expectError(svc.Create(input()),
                std::string("invoice numbering is misconfigured (next number \"") + stored +
                    "\") — fix it in Settings → Invoices");
    EXPECT_EQ(counter(), stored);
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM invoices"), 0);
  EXPECT_TRUE(log().empty());
}

// Two creates use up 1 and 2 and leave the counter at 3. Set back to 2, it would produce INV-0002
// again; the create then fails as a whole instead of skipping ahead to a free number.
TEST_F(NumberingTest, ACounterMovedBackOntoAnExistingNumberFailsAndStaysWhereItWas) {
  create();
  create();
  setSetting("INVOICE_NUMBER_NEXT", "2");
  auto taken = svc.Create(input());
  expectError(taken,
              "an invoice with that number already exists — adjust the next number in Settings");
  EXPECT_EQ(taken.error().kind, ErrorKind::Conflict);
  EXPECT_EQ(counter(), "2");
  EXPECT_EQ(count("SELECT COUNT(*) FROM invoices"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM invoice_lines"), 2);
  EXPECT_EQ(log().size(), 2u);
  setSetting("INVOICE_NUMBER_NEXT", "3");
  EXPECT_EQ(create().invoice.number, "INV-0003");
}

// The number, the counter, the rows and the log entry belong to the caller's transaction. Inside
// it the invoice already has its number; if the caller never commits, they vanish together.
TEST_F(NumberingTest, CreateTxUsesTheCallersTransactionAndLeavesTheCommitToIt) {
  {
    auto tx = database->Begin();
    ASSERT_TRUE(tx);
    auto made = CreateTx(*tx, &activityLog, *svc.clock, input("draft"));
    ASSERT_TRUE(made) << made.error().message;
    EXPECT_EQ(made->invoice.number, "INV-0001");
    // Rolled back by leaving the scope uncommitted.
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM invoices"), 0);
  // Not even the counter's row remains, so the next create starts from the default again.
  EXPECT_EQ(counter(), "<none>");
  EXPECT_TRUE(log().empty());
  {
    auto tx = database->Begin();
    auto made = CreateTx(*tx, &activityLog, *svc.clock, input("draft"));
    ASSERT_TRUE(made);
    ASSERT_TRUE(tx->Commit());
  }
  EXPECT_EQ(status(1), "draft");
  EXPECT_EQ(log().size(), 1u);
}

class CreateTest : public testing::InvoiceTest {};

TEST_F(CreateTest, StoresCanonicalLineTextComputedFiguresAndALogRow) {
  // The arguments after the price are discount, tax rate and tax label. The first line is 1.5 ×
  // 100 = 150 plus 20% tax, 180; the blank quantity counts as 0; the third line is 1200. Together
  // that is 1350 + 30 = 1380.
  auto in = input(
      "draft", {line("  Design work ", "1.50", "100.00", "", "20", " VAT 20% "),
                line("Hosting", "", "9.99", "", "", "   "), line("Setup", "12", "100", "0", "")});
  // Notes of nothing but spaces become no notes, whereas a footer with text keeps its outer
  // spaces. The currency is trimmed and put in capitals.
  in.notes = "   ";
  in.footerOverride = " Thanks! ";
  in.currencyCode = " eur ";
  auto d = create(in);
  ASSERT_EQ(d.lines.size(), 3u);
  const auto& l0 = d.lines[0];
  EXPECT_EQ(l0.description, "Design work");
  EXPECT_EQ(l0.quantity, "1.5");
  EXPECT_EQ(l0.unitPrice, "100");
  EXPECT_EQ(l0.discountPercent, "0");
  EXPECT_EQ(l0.taxLabel, " VAT 20% ");
  EXPECT_EQ(l0.taxRatePercent, "20");
  EXPECT_EQ(l0.lineSubtotal, "150");
  EXPECT_EQ(l0.lineTax, "30");
  EXPECT_EQ(l0.lineTotal, "180");
  EXPECT_EQ(d.lines[1].quantity, "0");
  EXPECT_EQ(d.lines[1].lineTotal, "0");
  EXPECT_EQ(d.lines[1].taxLabel, "");
  // Counts the last two lines, one given a blank label and one given none: both are stored as
  // NULL, though a read gives "".
  EXPECT_EQ(count("SELECT COUNT(*) FROM invoice_lines WHERE tax_label IS NULL"), 2);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(d.lines[i].position, i);

  const auto& inv = d.invoice;
  EXPECT_EQ(inv.currencyCode, "EUR");
  EXPECT_EQ(inv.customerName, "Acme Ltd");
  EXPECT_EQ(inv.customerEmail, "billing@acme.test");
  EXPECT_EQ(inv.customerBillingAddress, "1 Main St");
  EXPECT_EQ(inv.subtotal, "1350");
  EXPECT_EQ(inv.taxTotal, "30");
  EXPECT_EQ(inv.total, "1380");
  EXPECT_EQ(inv.amountPaid, "0");
  EXPECT_EQ(inv.balance, "1380");
  EXPECT_FALSE(inv.notes);
  EXPECT_EQ(inv.footerOverride, " Thanks! ");
  EXPECT_TRUE(d.payments.empty());

  auto entries = log();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].action, "create");
  EXPECT_EQ(entries[0].entityId, inv.id);
  EXPECT_EQ(entries[0].summary, "Invoice INV-0001 created for Acme Ltd, EUR 1380");
  EXPECT_FALSE(entries[0].before);
  auto after = json::Json::parse(*entries[0].after);
  // The logged state is the invoice's own JSON with an empty vatExemptions list added; the lines
  // are left out, so the log entry alone can't rebuild them.
  auto logged = json::Json(inv);
  logged["vatExemptions"] = json::Json::array();
  EXPECT_EQ(after, logged);
  EXPECT_FALSE(after.contains("lines"));

  // Reopen() changes database, so svc and the log must be pointed at it again before use. Equal
  // JSON then shows that Create returned nothing that wasn't stored.
  Reopen();
  svc.db = database;
  activityLog.db = database;
  auto again = svc.Get(inv.id);
  ASSERT_TRUE(again);
  EXPECT_EQ(json::Json(*again), json::Json(d));
}

// 1000.25 + 0.5 × 500.50 = 1250.5, written without a closing zero.
TEST_F(CreateTest, SummaryWritesTheTotalInCanonicalForm) {
  create("draft", {line("A", "1", "1000.25"), line("B", "0.5", "500.50")});
  EXPECT_EQ(log()[0].summary, "Invoice INV-0001 created for Acme Ltd, USD 1250.5");
}

TEST_F(CreateTest, RefusalsWriteNothingAndLeaveTheCounterAlone) {
  struct Case {
    const char* name;
    std::function<void(CreateInput&)> change;
    const char* error;
  };
  const char* kStatusMessage =
      "new invoices must be created as 'draft' or 'sent' — other statuses are reached through "
      "payments or the Void action";
  // A case spoils a fresh valid input. 2024-02-30 is refused even in a leap year, "1e-99999" is
  // short to type but needs 99999 decimal places, and the long footer is 5001 + 5000 = 10001
  // characters, one too many.
  const Case cases[] = {
      {"paid", [](CreateInput& in) { in.status = "paid"; }, kStatusMessage},
      {"overdue", [](CreateInput& in) { in.status = "overdue"; }, kStatusMessage},
      {"capital", [](CreateInput& in) { in.status = "Draft"; }, kStatusMessage},
      {"padded", [](CreateInput& in) { in.status = " sent"; }, kStatusMessage},
      {"status first",
       [](CreateInput& in) {
         // Two mistakes at once, to pin the order: the status is judged before the missing
         // customer.
         in.status = "void";
         in.customerId = 0;
       },
       kStatusMessage},
      {"no customer", [](CreateInput& in) { in.customerId = 0; }, "customer is required"},
      {"bad issue date", [](CreateInput& in) { in.issueDate = "2024-02-30"; },
       "invalid issue date: parse accounting date \"2024-02-30\": day out of range"},
      {"blank due date", [](CreateInput& in) { in.dueDate = ""; },
       "invalid due date: parse accounting date \"\": expected YYYY-MM-DD"},
      {"due before issue", [](CreateInput& in) { in.dueDate = "2024-02-29"; },
       "due date cannot be before the issue date"},
      {"short currency", [](CreateInput& in) { in.currencyCode = " us "; },
       "currency code must be a 3-letter ISO code"},
      {"long currency", [](CreateInput& in) { in.currencyCode = "EURO"; },
       "currency code must be a 3-letter ISO code"},
      {"no lines", [](CreateInput& in) { in.lines.clear(); }, "at least one line item is required"},
      {"bad line", [](CreateInput& in) { in.lines.push_back(line("Extra", "1,000", "1")); },
       "line 2: quantity \"1,000\" is not a valid number"},
      {"unknown customer", [](CreateInput& in) { in.customerId = 999; },
       "the customer for this invoice no longer exists"},
      {"long description",
       [](CreateInput& in) { in.lines[0].description = std::string(2001, 'd'); },
       "line 1: description is longer than 2000 characters"},
      {"precise quantity",
       [](CreateInput& in) { in.lines.push_back(line("Extra", "1e-99999", "1")); },
       "line 2: quantity has too many digits — at most 40 significant digits and 12 decimal "
       "places"},
      {"lines before notes",
       [](CreateInput& in) {
         // Again two mistakes: the bad price has to be reported and not the long notes, so lines
         // are checked first.
         in.notes = std::string(10001, 'n');
         in.lines[0].unitPrice = "x";
       },
       "line 1: unit price \"x\" is not a valid number"},
      {"long notes", [](CreateInput& in) { in.notes = std::string(10001, 'n'); },
       "notes is longer than 10000 characters"},
      {"long footer",
       [](CreateInput& in) { in.footerOverride = std::string(5001, 'f') + std::string(5000, 'F'); },
       "footer is longer than 10000 characters"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto in = input();
    c.change(in);
    expectError(svc.Create(in), c.error);
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM invoices"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM invoice_lines"), 0);
  // No counter row was written by the refused creates, so the good one below still gets INV-0001.
  EXPECT_EQ(count("SELECT COUNT(*) FROM settings"), 0);
  EXPECT_TRUE(log().empty());

  auto sameDay = input();
  sameDay.dueDate = sameDay.issueDate;
  EXPECT_EQ(create(sameDay).invoice.number, "INV-0001");

  // The length limits are inclusive. The quantity has 10 + 12 = 22 digits, 12 of them decimals,
  // and must come back without rounding.
  auto atTheLimits = input();
  atTheLimits.notes = std::string(10000, 'n');
  atTheLimits.footerOverride = std::string(10000, 'f');
  atTheLimits.lines[0].description = std::string(2000, 'd');
  atTheLimits.lines[0].quantity = std::string(10, '1') + "." + std::string(12, '2');
  EXPECT_EQ(create(atTheLimits).lines.at(0).quantity, atTheLimits.lines[0].quantity);
}

// Paid is derived, not asked for: a total of zero or less leaves nothing to pay, as with -1 × 20,
// while 0.01 is enough to stay sent. The rule skips drafts.
TEST_F(CreateTest, ASentInvoiceWithNothingToPayIsPaidAtOnceButADraftStaysDraft) {
  EXPECT_EQ(create("sent", {line("Free", "1", "0")}).invoice.status, "paid");
  EXPECT_EQ(create("sent", {line("Credit", "-1", "20")}).invoice.status, "paid");
  EXPECT_EQ(create("draft", {line("Free", "1", "0")}).invoice.status, "draft");
  EXPECT_EQ(create("sent", {line("Work", "1", "0.01")}).invoice.status, "sent");
}

TEST_F(CreateTest, ALongInvoiceKeepsEveryLineInOrder) {
  std::vector<LineInput> lines;
  for (int i = 1; i <= 250; ++i)
    lines.push_back(line("Item " + std::to_string(i), std::to_string(i), "1"));
  auto d = create("draft", lines);
  ASSERT_EQ(d.lines.size(), 250u);
  for (int i = 0; i < 250; ++i) {
    EXPECT_EQ(d.lines[i].position, i);
    EXPECT_EQ(d.lines[i].description, "Item " + std::to_string(i + 1));
  }
  // The sum of 1 to 250 is 250 × 251 / 2 = 31375.
  EXPECT_EQ(d.invoice.total, "31375");
}

class UpdateTest : public testing::InvoiceTest {};

TEST_F(UpdateTest, ReplacesEveryLineAndRecomputesWhileTheNumberStays) {
  // Worth 10 + 2 × 20 = 50, the total the log must show as the state before the edit.
  auto d = create("draft", {line("A", "1", "10"), line("B", "2", "20")});
  auto in = input("draft", {line("C", "3", "0.333", "", "10")});
  in.notes = "call first";
  in.dueDate = "2024-04-30";
  auto u = svc.Update(d.invoice.id, in);
  ASSERT_TRUE(u) << u.error().message;
  EXPECT_EQ(u->invoice.number, "INV-0001");
  EXPECT_EQ(u->invoice.notes, "call first");
  EXPECT_EQ(u->invoice.dueDate, "2024-04-30");
  ASSERT_EQ(u->lines.size(), 1u);
  EXPECT_EQ(u->lines[0].position, 0);
  EXPECT_EQ(u->lines[0].description, "C");
  EXPECT_EQ(u->invoice.subtotal, "1");  // 0.999 → 1
  EXPECT_EQ(u->invoice.taxTotal, "0.1");
  EXPECT_EQ(u->invoice.total, "1.1");
  EXPECT_EQ(u->invoice.balance, "1.1");
  EXPECT_EQ(count("SELECT COUNT(*) FROM invoice_lines"), 1);

  auto entries = log();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].summary, "Invoice INV-0001 updated");
  EXPECT_EQ(entries[0].action, "update");
  EXPECT_EQ(json::Json::parse(*entries[0].before)["total"], "50");
  EXPECT_EQ(json::Json::parse(*entries[0].after)["total"], "1.1");
  EXPECT_TRUE(json::Json::parse(*entries[0].before)["notes"].is_null());
}

TEST_F(UpdateTest, RefusalsComeBeforeAnyChange) {
  auto paidPart = create();  // total 100
  pay(paidPart.invoice.id, "30");
  auto voided = create("draft");
  ASSERT_TRUE(svc.ChangeStatus(voided.invoice.id, "void"));
  const int64_t other = addCustomer("Other Co");
  const auto logged = log().size();

  struct Case {
    const char* name;
    int64_t id;
    std::function<void(CreateInput&)> change;
    const char* error;
  };
  // The first case names an id that doesn't exist and still gets the message about paid, so the
  // requested status is judged before the invoice is looked up; with a valid input the same id
  // gives "invoice not found". The payment rules compare the request with the stored invoice,
  // hence the part-paid one.
  const Case cases[] = {
      {"paid requested", 12345, [](CreateInput& in) { in.status = "paid"; },
       "Paid is set automatically when payments cover the total — record a payment instead"},
      {"void requested", paidPart.invoice.id, [](CreateInput& in) { in.status = "void"; },
       "use the Void action to void an invoice"},
      {"unknown status", paidPart.invoice.id, [](CreateInput& in) { in.status = "Sent"; },
       "invalid status \"Sent\""},
      {"input checked too", paidPart.invoice.id, [](CreateInput& in) { in.lines.clear(); },
       "at least one line item is required"},
      {"missing", 12345, [](CreateInput&) {}, "invoice not found"},
      {"void invoice", voided.invoice.id, [](CreateInput& in) { in.status = "draft"; },
       "cannot edit a voided invoice — unvoid it first"},
      {"back to draft", paidPart.invoice.id, [](CreateInput& in) { in.status = "draft"; },
       "this invoice has payments recorded — remove them before moving it back to draft"},
      {"other customer", paidPart.invoice.id, [other](CreateInput& in) { in.customerId = other; },
       "this invoice has payments recorded — remove them before moving it to another customer"},
      {"other currency", paidPart.invoice.id, [](CreateInput& in) { in.currencyCode = "EUR"; },
       "this invoice has payments recorded — remove them before changing its currency"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto in = input("sent");
    c.change(in);
    expectError(svc.Update(c.id, in), c.error);
  }
  EXPECT_EQ(log().size(), logged);
  EXPECT_EQ(status(voided.invoice.id), "void");

  // With payments, everything but customer, currency and draft may change.
  auto in = input("sent", {line("More work", "2", "100")});
  // Read as USD after trimming and capitals, so it doesn't count as a change of currency, which
  // the payment of 30 would forbid.
  in.currencyCode = " usd ";
  in.issueDate = "2024-03-02";
  auto u = svc.Update(paidPart.invoice.id, in);
  ASSERT_TRUE(u) << u.error().message;
  EXPECT_EQ(u->invoice.total, "200");
  EXPECT_EQ(u->invoice.amountPaid, "30");
  EXPECT_EQ(u->invoice.balance, "170");
  EXPECT_EQ(u->payments.size(), 1u);
}

TEST_F(UpdateTest, TheAutomaticRuleHasTheLastWordOnTheRequestedStatus) {
  struct Case {
    const char* name;
    const char* requested;
    const char* dueDate;  // today is 2024-04-15
    const char* payment;  // of a total of 100; empty for none
    const char* expected;
  };
  // Update takes the requested status as a wish. A full payment turns sent into paid; overdue
  // holds only if the due date lies before today, so the 15th gives sent and the 14th overdue,
  // even with 10 paid. Nothing is forced the other way: sent past its date isn't raised to overdue
  // here.
  const Case cases[] = {
      {"sent on a fully paid invoice", "sent", "2024-05-01", "100", "paid"},
      {"overdue while not yet due", "overdue", "2024-05-01", "", "sent"},
      {"overdue due today", "overdue", "2024-04-15", "", "sent"},
      {"overdue once past due", "overdue", "2024-04-14", "10", "overdue"},
      {"sent past due stays sent for the sweep", "sent", "2024-04-01", "", "sent"},
      {"draft stays draft whatever it owes", "draft", "2024-04-01", "", "draft"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = create("sent");
    // Tests the first character, so "" means no payment is recorded.
    if (*c.payment) pay(d.invoice.id, c.payment);
    auto in = input(c.requested);
    in.dueDate = c.dueDate;
    auto u = svc.Update(d.invoice.id, in);
    ASSERT_TRUE(u) << u.error().message;
    EXPECT_EQ(u->invoice.status, c.expected);
  }
}

class DeleteTest : public testing::InvoiceTest {};

TEST_F(DeleteTest, RemovesTheInvoiceWithItsLinesAndPaymentsWhateverItsStatus) {
  // A bystander: the one invoice and one line counted below are its own, which shows that the
  // delete stays within its invoice.
  auto keep = create("sent");
  auto d = create("sent", {line("A", "1", "50"), line("B", "1", "50")});
  pay(d.invoice.id, "100");
  ASSERT_EQ(status(d.invoice.id), "paid");
  ASSERT_TRUE(svc.Delete(d.invoice.id));
  EXPECT_EQ(count("SELECT COUNT(*) FROM invoices"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM invoice_lines"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM invoice_payments"), 0);
  auto e = log()[0];
  EXPECT_EQ(e.action, "delete");
  EXPECT_EQ(e.summary, "Invoice INV-0002 deleted");
  EXPECT_EQ(json::Json::parse(*e.before)["status"], "paid");
  EXPECT_FALSE(e.after);

  // A second delete is an error, not a silent success, and its kind lets a caller tell a missing
  // invoice from other refusals.
  auto again = svc.Delete(d.invoice.id);
  expectError(again, "invoice not found");
  EXPECT_EQ(again.error().kind, ErrorKind::NotFound);
  auto gone = svc.Get(d.invoice.id);
  expectError(gone, "invoice not found");
  EXPECT_EQ(gone.error().kind, ErrorKind::NotFound);
  EXPECT_TRUE(svc.Get(keep.invoice.id));
}

TEST_F(DeleteTest, AnInvoiceThatACreditNoteCorrectsStays) {
  auto d = create("sent");
  // A draft note blocks the delete just as an issued one does. The rows are written by plain SQL,
  // and each pass first clears the previous note, so just one note exists, with the status under
  // test.
  for (const char* status : {"draft", "issued"}) {
    SCOPED_TRACE(status);
    exec(fmt::format(
        "DELETE FROM credit_notes; INSERT INTO credit_notes (number, invoice_id, customer_id, "
        "issue_date, currency_code, status, created_at, updated_at) "
        "VALUES ('CN-0001', {}, {}, '2024-03-05', 'USD', '{}', 't', 't')",
        d.invoice.id, customer, status));
    expectError(svc.Delete(d.invoice.id),
                "this invoice has credit notes, which name it as the invoice they correct — it "
                "can't be deleted");
    EXPECT_TRUE(svc.Get(d.invoice.id));
  }
  exec("DELETE FROM credit_notes");
  EXPECT_TRUE(svc.Delete(d.invoice.id));
}

class ListTest : public testing::InvoiceTest {
 protected:
  // The due date follows the issue date, since an invoice due before its issue is refused.
  Detail createOn(int64_t customerId, const std::string& issueDate, const std::string& status) {
    auto in = input(status);
    in.customerId = customerId;
    in.issueDate = issueDate;
    in.dueDate = issueDate;
    return create(in);
  }
  // A failed result is reported and gives an empty list, so it is never dereferenced.
  static std::vector<std::string> numbers(const Result<std::vector<Invoice>>& r) {
    std::vector<std::string> out;
    EXPECT_TRUE(r) << r.error().message;
    if (r)
      for (const auto& i : *r) out.push_back(i.number);
    return out;
  }
};

TEST_F(ListTest, NewestIssueDateFirstWithFiltersAndSearchCombined) {
  const int64_t emile = addCustomer("Émile Zola");
  const int64_t bob = addCustomer("Bob's Bikes");
  createOn(customer, "2024-01-10", "draft");  // INV-0001
  createOn(emile, "2024-03-01", "sent");      // INV-0002
  createOn(bob, "2024-03-01", "sent");        // INV-0003
  createOn(emile, "2024-02-01", "draft");     // INV-0004

  using V = std::vector<std::string>;
  // INV-0003 and INV-0002 share an issue date; the one created later comes first.
  EXPECT_EQ(numbers(svc.List({})), (V{"INV-0003", "INV-0002", "INV-0004", "INV-0001"}));
  EXPECT_EQ(numbers(svc.List({.status = "sent"})), (V{"INV-0003", "INV-0002"}));
  EXPECT_EQ(numbers(svc.List({.customerId = emile})), (V{"INV-0002", "INV-0004"}));
  // An id below zero filters nothing, like an id left out; blank search text does the same further
  // down.
  EXPECT_EQ(numbers(svc.List({.customerId = -4})).size(), 4u);
  EXPECT_EQ(numbers(svc.List({.status = "draft", .customerId = emile})), (V{"INV-0004"}));
  EXPECT_EQ(numbers(svc.List({.search = "  inv-0004 "})), (V{"INV-0004"}));
  EXPECT_EQ(numbers(svc.List({.search = "ÉMILE"})), (V{"INV-0002", "INV-0004"}));
  EXPECT_EQ(numbers(svc.List({.search = "émile z"})), (V{"INV-0002", "INV-0004"}));
  EXPECT_EQ(numbers(svc.List({.search = "BOB'S"})), (V{"INV-0003"}));
  EXPECT_EQ(numbers(svc.List({.status = "draft", .search = "zola"})), (V{"INV-0004"}));
  EXPECT_EQ(numbers(svc.List({.search = "   "})).size(), 4u);

  // The status filter is compared as written, capitals included, and one that matches nothing
  // gives an empty success, not an error. Its JSON is an empty array, not null.
  auto none = svc.List({.status = "Sent"});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  EXPECT_EQ(json::Json(*none).dump(), "[]");

  // The limit applies after trimming: 201 letters are too many, but 200 letters with four spaces
  // around them pass.
  auto longSearch = svc.List({.search = "  " + std::string(201, 's') + "  "});
  ASSERT_FALSE(longSearch);
  EXPECT_EQ(longSearch.error().message, "search text is longer than 200 characters");
  EXPECT_TRUE(svc.List({.search = "  " + std::string(200, 's') + "  "}));

  auto listed = svc.List({.search = "0002"});
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->at(0).customerName, "Émile Zola");
  EXPECT_EQ(listed->at(0).customerEmail, "");
  EXPECT_EQ(listed->at(0).total, "100");
}

TEST_F(ListTest, SearchIgnoresCaseInEveryScript) {
  createOn(addCustomer("ȘTEFAN POPESCU"), "2024-03-04", "sent");  // INV-0001
  createOn(addCustomer("Nguyễn Văn Đức"), "2024-03-03", "sent");  // INV-0002
  createOn(addCustomer("ԱՐԱՄ ՍԱՐԳՍՅԱՆ"), "2024-03-02", "sent");   // INV-0003
  createOn(addCustomer("Ödön Straße"), "2024-03-01", "sent");     // INV-0004
  struct Case {
    const char* search;
    std::vector<std::string> found;
  };
  // Case is folded, accents are not: "stefan" misses "ȘTEFAN" while "ștefan" finds it. ß folds to
  // ss, so "STRASSE" finds "Straße".
  const Case cases[] = {
      {"ștefan", {"INV-0001"}},         {"Ștefan Popescu", {"INV-0001"}},
      {"NGUYỄN VĂN ĐỨC", {"INV-0002"}}, {"đức", {"INV-0002"}},
      {"արամ", {"INV-0003"}},           {"ՍԱՐԳՍՅԱՆ", {"INV-0003"}},
      {"STRASSE", {"INV-0004"}},        {"stefan", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.search);
    EXPECT_EQ(numbers(svc.List({.search = c.search})), c.found);
  }
}

TEST_F(ListTest, CustomerDetailsAreReadAtListTimeNotCopied) {
  auto d = create();
  // The invoice row isn't touched, so the new name can reach List and Get only by way of the
  // customer. A NULL email reads as "".
  exec("UPDATE customers SET name = 'Acme Group', email = NULL");
  auto listed = svc.List({});
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->at(0).customerName, "Acme Group");
  EXPECT_EQ(listed->at(0).customerEmail, "");
  EXPECT_EQ(svc.Get(d.invoice.id)->invoice.customerName, "Acme Group");
}

class RenderTest : public testing::InvoiceTest {};

TEST_F(RenderTest, WithoutARendererEveryRequestIsReportedAsABug) {
  const std::string bug =
      "couldn't render the PDF — please report this bug (Settings → App → Open log)";
  auto d = create();
  // The check for a renderer comes before the lookup: the id 424242 doesn't exist, yet it gives
  // the bug message and not "invoice not found".
  expectError(svc.RenderPDF(d.invoice.id), bug);
  expectError(svc.RenderPDF(424242), bug);
  expectError(GetAndRenderPDF(svc, 424242), bug);
}

TEST_F(RenderTest, TheRendererGetsTheDetailAndItsBytesOrErrorComeBackUnchanged) {
  auto d = create("sent", {line("A", "1", "10"), line("B", "1", "5")});
  // The notes choose between failure and success, and the explicit length 5 keeps the zero byte,
  // at which a plain literal would end.
  svc.renderer = [](const Detail& detail) -> Result<std::string> {
    if (detail.invoice.notes == "fail") return Fail("layout: logo unreadable");
    return std::string("%PDF\0", 5) + detail.invoice.number + "/" +
           std::to_string(detail.lines.size());
  };
  auto bytes = svc.RenderPDF(d.invoice.id);
  ASSERT_TRUE(bytes) << bytes.error().message;
  // 5 + 8 + 2 = 15 bytes: the header with its zero byte, INV-0001, and "/2" for the two lines.
  EXPECT_EQ(*bytes, std::string("%PDF\0INV-0001/2", 15));
  auto both = GetAndRenderPDF(svc, d.invoice.id);
  ASSERT_TRUE(both);
  EXPECT_EQ(both->first.invoice.number, "INV-0001");
  EXPECT_EQ(both->second, *bytes);
  expectError(svc.RenderPDF(424242), "invoice not found");

  auto in = input("sent");
  in.notes = "fail";
  ASSERT_TRUE(svc.Update(d.invoice.id, in));
  expectError(svc.RenderPDF(d.invoice.id), "layout: logo unreadable");
}

}  // namespace
}  // namespace ledgora::invoices
