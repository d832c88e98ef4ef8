// GenerateDue and RunNow on real database files with a fixed today.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "dates/dates.h"
#include "logging/logging.h"
#include "recurring_fixture.h"

namespace ledgora::recurring {
namespace {

using json::Json;

// Helpers that flatten stored rows into strings joined by bars, so a test can compare a whole
// outcome at once. Today is 2026-05-20 unless a test moves it, and input() gives a monthly
// template on the 1st, starting 2026-01-01.
class GenerateTest : public testing::RecurringTest {
 protected:
  // issue date | due date | status | period key, in invoice id order.
  std::vector<std::string> invoices() {
    // The left join keeps an invoice without a run marker in the list, where it would show NULL as
    // its period and fail the comparison.
    return rows(
        "SELECT i.issue_date, i.due_date, i.status, r.period_key FROM invoices i "
        "LEFT JOIN recurring_runs r ON r.invoice_id = i.id ORDER BY i.id",
        4);
  }
  // "next run|last run".
  std::string schedule(int64_t id) {
    auto t = svc.Get(id)->tmpl;
    return t.nextRunDate + "|" + t.lastRunDate.value_or("NULL");
  }
  GenerateDueResult generate() {
    // Gives back an empty result on failure, since a function with a return value cannot use
    // ASSERT_TRUE.
    auto r = svc.GenerateDue();
    EXPECT_TRUE(r) << r.error().message;
    return r ? *r : GenerateDueResult{};
  }
};

TEST_F(GenerateTest, CatchUpBillsEveryMissedMonthOnceInDateOrder) {
  const auto id = create(input()).tmpl.id;
  auto first = generate();
  EXPECT_EQ(first.dueTemplates, 1);
  EXPECT_EQ(first.failed, 0);
  EXPECT_EQ(first.skippedArchived, 0);
  EXPECT_EQ(first.created.size(), 5u);
  // Each invoice carries the date its run was due, not today's, and falls due 14 days later:
  // 2026-01-01 gives 2026-01-15.
  EXPECT_EQ(invoices(),
            (std::vector<std::string>{
                "2026-01-01|2026-01-15|draft|2026-01", "2026-02-01|2026-02-15|draft|2026-02",
                "2026-03-01|2026-03-15|draft|2026-03", "2026-04-01|2026-04-15|draft|2026-04",
                "2026-05-01|2026-05-15|draft|2026-05"}));
  // Ids rise with the dates, so the oldest missed month also gets the lowest invoice number.
  EXPECT_EQ(first.created, (std::vector<int64_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(schedule(id), "2026-06-01|2026-05-01");

  auto entries = log();
  ASSERT_EQ(entries.size(), 6u);  // create + five generations
  // The log is newest first, so entry 0 belongs to the May invoice.
  EXPECT_EQ(entries[0].summary, "Recurring template \"Retainer\" generated invoice INV-0005");
  EXPECT_EQ(entries[0].action, "update");
  EXPECT_EQ(Json::parse(*entries[0].after), Json({{"invoiceId", first.created.back()},
                                                  {"periodKey", "2026-05"},
                                                  {"issueDate", "2026-05-01"}}));
  // The invoices have creation entries of their own, which are not among the six above.
  EXPECT_EQ(
      count(
          "SELECT COUNT(*) FROM activity_log WHERE entity_type = 'invoice' AND action = 'create'"),
      5);

  // The next run has moved to June, so a second pass does not even count the template as due.
  auto second = generate();
  EXPECT_EQ(
      Json(second),
      Json::parse(
          R"({"created":[],"dueTemplates":0,"failed":0,"skippedArchived":0,"awaitingDecision":0})"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM invoices"), 5);
}

TEST_F(GenerateTest, AutoSendAndPaymentTermsShapeTheInvoice) {
  auto in = input();
  in.autoSend = true;
  // Starting in May leaves one period due, so the query below returns a single row.
  in.startDate = "2026-05-01";
  in.notes = "Thanks";
  in.footerOverride = "Bank: 123";
  in.currencyCode = "eur";
  create(in);
  ASSERT_EQ(generate().created.size(), 1u);
  // The lower-case "eur" is stored as "EUR", and autoSend makes the invoice "sent" where the
  // default is "draft".
  EXPECT_EQ(
      rows("SELECT issue_date, due_date, status, currency_code, notes, footer_override, total "
           "FROM invoices",
           7),
      std::vector<std::string>{"2026-05-01|2026-05-15|sent|EUR|Thanks|Bank: 123|100"});
}

TEST_F(GenerateTest, InvoicesTakeTheLinesCodesTheExemptionsAndTheCustomersBuyerReference) {
  exec("UPDATE customers SET buyer_reference = 'LEITWEG-991' WHERE id = 1");
  auto in = input();
  in.startDate = "2026-05-01";
  // The lines cover three situations: unit and category both given, no unit, and neither. A
  // missing unit becomes C62, and a blank category is stored as NULL.
  in.lines = {LineInput{"Hosting", "1", "100", "", "VAT", "20", "MON", "S"},
              LineInput{"Export", "2", "50", "", "", "0", "", "G"},
              LineInput{"Other", "1", "5", "", "", "0", "", ""}};
  in.vatExemptions = {{"G", "vatex-eu-g", ""}, {"E", "", "Exempt training"}};
  const auto tmpl = create(in);
  EXPECT_EQ(
      rows("SELECT unit_code, vat_category FROM recurring_template_lines ORDER BY position", 2),
      (std::vector<std::string>{"MON|S", "C62|G", "C62|NULL"}));
  ASSERT_EQ(tmpl.vatExemptions.size(), 2u);
  // Reason codes are put into upper case when the template is saved, so the invoice below receives
  // the clean form.
  EXPECT_EQ(tmpl.vatExemptions[0].reasonCode, "VATEX-EU-G");

  ASSERT_EQ(generate().created.size(), 1u);
  EXPECT_EQ(rows("SELECT unit_code, vat_category FROM invoice_lines ORDER BY position", 2),
            (std::vector<std::string>{"MON|S", "C62|G", "C62|NULL"}));
  EXPECT_EQ(rows("SELECT category, reason_code, reason_text FROM invoice_vat_exemptions "
                 "ORDER BY rowid",
                 3),
            (std::vector<std::string>{"G|VATEX-EU-G|NULL", "E|NULL|Exempt training"}));
  // The reference belongs to the customer and is read when an invoice is made, which is why
  // clearing it below affects the next invoice without an edit to the template.
  EXPECT_EQ(rows("SELECT buyer_reference FROM invoices", 1),
            std::vector<std::string>{"LEITWEG-991"});

  // A customer without one leaves the invoice without one.
  exec("UPDATE customers SET buyer_reference = NULL");
  // May is already billed, and Run now would return that invoice. Moving into June makes it create
  // a new one.
  today = "2026-06-03";
  auto now = svc.RunNow(tmpl.tmpl.id);
  ASSERT_TRUE(now) << now.error().message;
  ASSERT_TRUE(now->created);
  EXPECT_EQ(
      rows(fmt::format("SELECT buyer_reference FROM invoices WHERE id = {}", now->invoiceId), 1),
      std::vector<std::string>{"NULL"});
}

TEST_F(GenerateTest, PausedEndedAndArchivedTemplatesAreNotDue) {
  auto logs = logging::Setup(dir / "logdata");
  ASSERT_TRUE(logs) << logs.error().message;

  auto in = input();
  // The runs of 1 January, February and March fall before this end date; 1 April does not.
  in.endDate = "2026-03-15";
  const auto ending = create(in).tmpl.id;
  in = input();
  in.name = "Paused";
  const auto paused = create(in).tmpl.id;
  ASSERT_TRUE(svc.SetPaused(paused, true));
  in.name = "Archived \"A\"";
  in.customerId = addCustomer("Gone Ltd", true);
  const auto archived = create(in).tmpl.id;

  auto r = generate();
  logs->close();
  // The template of the archived customer is counted apart from the due ones, and the paused one
  // in neither figure.
  EXPECT_EQ(r.dueTemplates, 1);
  EXPECT_EQ(r.skippedArchived, 1);
  EXPECT_EQ(r.created.size(), 3u);
  // The next run still moves on to April, past the end date, and that is what keeps the template
  // from being due again.
  EXPECT_EQ(schedule(ending), "2026-04-01|2026-03-01");
  EXPECT_EQ(generate().dueTemplates, 0);

  std::ifstream file(logs->logPath);
  std::stringstream content;
  content << file.rdbuf();
  // In the log, values with spaces or quotes are put in quotes, and inner quotes are escaped with
  // a backslash.
  auto expected = fmt::format(
      " level=WARN msg=\"recurring: template due but customer is archived — skipping\" "
      "template={} name=\"Archived \\\"A\\\"\" customer=\"Gone Ltd\"\n",
      archived);
  EXPECT_NE(content.str().find(expected), std::string::npos) << expected << "\nin:\n"
                                                             << content.str();

  // Resuming makes every period since the old next run due at once.
  ASSERT_TRUE(svc.SetPaused(paused, false));
  // Pausing left the next run at 2026-01-01, so January to May are billed at once: five invoices.
  auto resumed = generate();
  EXPECT_EQ(resumed.created.size(), 5u);
  EXPECT_EQ(resumed.skippedArchived, 1);
}

TEST_F(GenerateTest, ABrokenStoredAnchorFailsOnlyItsTemplateUntilRepaired) {
  auto logs = logging::Setup(dir / "logdata");
  ASSERT_TRUE(logs) << logs.error().message;
  const auto broken = create(input()).tmpl.id;
  const auto healthy = create(input()).tmpl.id;
  // Written with SQL after both templates exist, so the damage is in the stored row alone and the
  // next run stays at 2026-01-01.
  exec(fmt::format("UPDATE recurring_templates SET day_of_month = NULL WHERE id = {}", broken));

  auto r = generate();
  logs->close();
  // The broken template counts as due and as failed, while the healthy one after it still gets its
  // five invoices. One failure does not end the pass.
  EXPECT_EQ(r.dueTemplates, 2);
  EXPECT_EQ(r.failed, 1);
  EXPECT_EQ(r.created.size(), 5u);
  // No run marker may remain, or the period would pass for billed and never be retried.
  EXPECT_EQ(
      count(fmt::format("SELECT COUNT(*) FROM recurring_runs WHERE template_id = {}", broken)), 0);
  EXPECT_EQ(svc.Get(healthy)->tmpl.nextRunDate, "2026-06-01");
  std::ifstream file(logs->logPath);
  std::stringstream content;
  content << file.rdbuf();
  auto expected = fmt::format(
      " level=ERROR msg=\"recurring: generation failed — will retry next tick\" template={} "
      "name=Retainer nextRun=2026-01-01 err=\"this template bills monthly but has no valid day of "
      "the month — reopen it and choose one\"\n",
      broken);
  EXPECT_NE(content.str().find(expected), std::string::npos) << expected << "\nin:\n"
                                                             << content.str();

  EXPECT_EQ(generate().failed, 1);  // retried, and still broken
  exec(fmt::format("UPDATE recurring_templates SET day_of_month = 1 WHERE id = {}", broken));
  // Its next run never moved while it was failing, so the repair alone brings all five missed
  // months back.
  auto repaired = generate();
  EXPECT_EQ(repaired.failed, 0);
  EXPECT_EQ(repaired.created.size(), 5u);
}

TEST_F(GenerateTest, AFailingInvoiceRollsBackTheWholePeriod) {
  create(input());
  // A next number that is not a number makes invoice creation fail partway through a period.
  exec("INSERT INTO settings (key, value, updated_at) VALUES ('INVOICE_NUMBER_NEXT', 'x', 't')");
  // Taken after the bad setting is in place, so a later difference could come only from the failed
  // runs.
  const auto before = footprint();
  auto r = generate();
  EXPECT_EQ(r.failed, 1);
  EXPECT_TRUE(r.created.empty());
  EXPECT_EQ(footprint(), before);
  // Had the schedule moved on, January would be lost once the setting was put right.
  EXPECT_EQ(svc.Get(1)->tmpl.nextRunDate, "2026-01-01");
  // Run now hands the same failure to its caller as an error, where the pass merely counts it.
  expectError(svc.RunNow(1),
              "create invoice from template 1: invoice numbering is misconfigured (next number "
              "\"x\") — fix it in Settings → Invoices");
  EXPECT_EQ(footprint(), before);
}

TEST_F(GenerateTest, ADeletedInvoiceIsRefilledOnlyByRunNowInItsPeriod) {
  const auto id = create(input()).tmpl.id;
  generate();
  const auto may = count("SELECT invoice_id FROM recurring_runs WHERE period_key = '2026-05'");
  // Deleting the invoice empties the marker's link but keeps the marker, so the period still
  // counts as run and the next pass leaves it alone.
  exec(fmt::format("DELETE FROM invoices WHERE id = {}", may));
  EXPECT_EQ(count("SELECT COUNT(*) FROM recurring_runs WHERE period_key = '2026-05' AND invoice_id "
                  "IS NULL"),
            1);
  EXPECT_TRUE(generate().created.empty());

  // An explicit request fills the empty marker again without adding a second one, so there are
  // still five. The invoice gets a fresh number, INV-0006, and today's date instead of the 1st.
  auto r = svc.RunNow(id);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_TRUE(r->created);
  EXPECT_EQ(r->invoiceNumber, "INV-0006");
  EXPECT_EQ(count("SELECT invoice_id FROM recurring_runs WHERE period_key = '2026-05'"),
            r->invoiceId);
  EXPECT_EQ(count("SELECT COUNT(*) FROM recurring_runs"), 5);
  EXPECT_EQ(rows(fmt::format("SELECT issue_date FROM invoices WHERE id = {}", r->invoiceId), 1),
            std::vector<std::string>{"2026-05-20"});
  // The scheduled May run had happened: the schedule stays.
  EXPECT_EQ(schedule(id), "2026-06-01|2026-05-20");
  EXPECT_EQ(log().front().summary, "Recurring template \"Retainer\" generated invoice INV-0006");
}

TEST_F(GenerateTest, RunNowInABilledPeriodReturnsThatInvoiceAndWritesNothing) {
  const auto id = create(input()).tmpl.id;
  generate();
  // Taken once May is billed, so an equal footprint afterwards means the call wrote nothing.
  const auto before = footprint();
  auto r = svc.RunNow(id);
  ASSERT_TRUE(r) << r.error().message;
  // Invoice 5 is the May one, and May is today's period.
  EXPECT_EQ(Json(*r), Json({{"created", false}, {"invoiceId", 5}, {"invoiceNumber", "INV-0005"}}));
  EXPECT_EQ(footprint(), before);
  EXPECT_EQ(schedule(id), "2026-06-01|2026-05-01");
}

TEST_F(GenerateTest, RunNowConsumesTheScheduledRunOnlyWhenItIsInTodaysPeriod) {
  struct Case {
    const char* what;
    std::string start;
    std::string nextBefore, nextAfter;
  };
  // With day 25 and a start on 1 May, the next run is 25 May. That is today's period, so Run now
  // uses it up and June follows. With a start on 26 May the first run is 25 June, another period,
  // so it stays.
  const Case cases[] = {
      {"scheduled later this month", "2026-05-01", "2026-05-25", "2026-06-25"},
      {"started after today's anchor", "2026-05-26", "2026-06-25", "2026-06-25"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto in = input();
    in.dayOfMonth = 25;
    in.startDate = c.start;
    auto made = create(in);
    ASSERT_EQ(made.tmpl.nextRunDate, c.nextBefore);
    auto r = svc.RunNow(made.tmpl.id);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_TRUE(r->created);
    EXPECT_EQ(schedule(made.tmpl.id), c.nextAfter + "|2026-05-20");
    // The marker is filed under today's month even when the next scheduled run is in June.
    EXPECT_EQ(count(fmt::format("SELECT COUNT(*) FROM recurring_runs WHERE template_id = {} AND "
                                "period_key = '2026-05' AND invoice_id = {}",
                                made.tmpl.id, r->invoiceId)),
              1);
  }
  // A paused template can still be run by hand, and stays paused.
  auto in = input();
  // A start after today means no run is due, so the invoice comes from the request alone.
  in.startDate = "2026-05-21";
  auto paused = create(in).tmpl.id;
  ASSERT_TRUE(svc.SetPaused(paused, true));
  ASSERT_TRUE(svc.RunNow(paused));
  EXPECT_TRUE(svc.Get(paused)->tmpl.isPaused);
  expectError(svc.RunNow(999), "recurring template not found");
}

TEST_F(GenerateTest, RunNowRefusesAnArchivedCustomerByName) {
  auto in = input();
  // The name shows that the message escapes quotes and leaves the accented letter as it is.
  in.customerId = addCustomer("Zoë \"Z\" Ltd", true);
  const auto id = create(in).tmpl.id;
  const auto before = footprint();
  expectError(
      svc.RunNow(id),
      "customer \"Zoë \\\"Z\\\" Ltd\" is archived — restore them before generating invoices");
  EXPECT_EQ(footprint(), before);
}

TEST_F(GenerateTest, AWeeklyAnchorMovedLaterInABilledWeekDoesNotBillItAgain) {
  today = "2026-05-11";  // Monday
  auto in = input();
  in.cadence = "weekly";
  in.dayOfWeek = 1;
  in.startDate = "2026-05-11";
  const auto id = create(in).tmpl.id;
  ASSERT_EQ(generate().created.size(), 1u);
  // Moving the anchor from Monday to Wednesday puts the next run at 2026-05-13, inside the week
  // already billed on the 11th.
  in.dayOfWeek = 3;
  auto moved = svc.Update(id, in);
  ASSERT_TRUE(moved) << moved.error().message;
  EXPECT_EQ(moved->tmpl.nextRunDate, "2026-05-13");
  today = "2026-05-13";
  auto r = generate();
  // The template is due, but its week already has a marker, so no invoice is made. The schedule
  // moves on all the same; otherwise the template would be due on every later pass.
  EXPECT_EQ(r.dueTemplates, 1);
  EXPECT_TRUE(r.created.empty());
  EXPECT_EQ(schedule(id), "2026-05-20|2026-05-13");
  EXPECT_EQ(count("SELECT COUNT(*) FROM invoices"), 1);
}

}  // namespace
}  // namespace ledgora::recurring
