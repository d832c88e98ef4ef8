// Template create, update, delete, pause and reads on real database files.
#include <fmt/format.h>

#include "recurring_fixture.h"

namespace ledgora::recurring {
namespace {

using json::Json;

class TemplateTest : public testing::RecurringTest {};

// Create and Update must refuse the same input with the same message. Some cases break two fields
// at once, and the expected text shows which check comes first.
TEST_F(TemplateTest, InvalidInputIsRefusedInOrderAndWritesNothing) {
  struct Case {
    const char* what;
    std::function<void(CreateInput&)> change;
    std::string error;
  };
  const Case cases[] = {
      {"blank name",
       [](auto& in) {
         // Spaces alone count as blank, and the missing customer set below must not be the error
         // reported.
         in.name = "   ";
         in.customerId = 0;
       },
       "name is required"},
      {"no customer",
       [](auto& in) {
         in.customerId = 0;
         in.cadence = "x";
       },
       "customer is required"},
      {"weekly without weekday",
       [](auto& in) {
         // The day of the month from input() is still set but does not stand in for the missing
         // weekday.
         in.cadence = "weekly";
         in.dayOfWeek.reset();
       },
       "choose which day of the week to bill on"},
      {"weekday 7",
       [](auto& in) {
         // Sunday is 0, so 7 is out of range and not another way to write it.
         in.cadence = "weekly";
         in.dayOfWeek = 7;
       },
       "choose which day of the week to bill on"},
      {"day 0", [](auto& in) { in.dayOfMonth = 0; }, "choose which day of the month to bill on"},
      {"day 32",
       [](auto& in) {
         in.cadence = "quarterly";
         in.dayOfMonth = 32;
       },
       "choose which day of the month to bill on"},
      {"capital cadence", [](auto& in) { in.cadence = "Monthly"; }, "invalid cadence \"Monthly\""},
      {"bad start",
       [](auto& in) {
         // Dates are not trimmed, so a leading space is enough to refuse one. The end date is bad
         // too, but the start is checked first.
         in.startDate = " 2026-01-01";
         in.endDate = "x";
       },
       "invalid start date: parse accounting date \" 2026-01-01\": expected YYYY-MM-DD"},
      {"bad end", [](auto& in) { in.endDate = "2026-02-30"; },
       "invalid end date: parse accounting date \"2026-02-30\": day out of range"},
      {"end before start", [](auto& in) { in.endDate = "2025-12-31"; },
       "end date must be on or after start date"},
      {"currency", [](auto& in) { in.currencyCode = "us"; },
       "currency code must be a 3-letter ISO code"},
      {"terms 366", [](auto& in) { in.paymentTermsDays = 366; },
       "payment terms must be between 0 and 365 days"},
      {"terms -1", [](auto& in) { in.paymentTermsDays = -1; },
       "payment terms must be between 0 and 365 days"},
      {"no lines", [](auto& in) { in.lines.clear(); }, "at least one line item is required"},
      {"line check",
       [](auto& in) {
         in.lines.push_back(LineInput{"", "1", "5", "", "", ""});
       },
       "line 2: description is required"},
      {"line unit", [](auto& in) { in.lines[0].unitCode = "c62"; },
       "line 1: \"c62\" is not a unit code: it is 2 or 3 capital letters or digits, like C62 or "
       "HUR"},
      {"exemption of a taxed category",
       [](auto& in) {
         in.vatExemptions = {{"Z", "", "Zero-rated"}};
       },
       "VAT exemption 1: category \"Z\" charges VAT, so it takes no exemption reason"},
  };
  // One valid template gives Update a real target. The footprint is taken after it exists, so each
  // later comparison starts from that state.
  const auto created = create(input());
  const auto before = footprint();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto in = input();
    c.change(in);
    expectError(svc.Create(in), c.error);
    expectError(svc.Update(created.tmpl.id, in), c.error);
    EXPECT_EQ(footprint(), before);
  }
  // Counts stay equal when a row is overwritten, so the name is read back to show that no refused
  // update changed it.
  EXPECT_EQ(svc.Get(created.tmpl.id)->tmpl.name, "Retainer");
}

TEST_F(TemplateTest, ExemptionsAreRewrittenOnUpdateAndGoWithTheTemplate) {
  auto in = input();
  in.vatExemptions = {{"E", "", "Exempt training"}, {"K", "VATEX-EU-IC", ""}};
  const auto id = create(in).tmpl.id;
  // A second template with the same exemptions shows later that update and delete touch just the
  // one they are given.
  const auto other = create(in).tmpl.id;
  in.vatExemptions = {{"AE", "vatex-eu-ae", ""}};
  auto updated = svc.Update(id, in);
  ASSERT_TRUE(updated) << updated.error().message;
  ASSERT_EQ(updated->vatExemptions.size(), 1u);
  // The code went in as lower case and must come back in capitals, here and in the table.
  EXPECT_EQ(updated->vatExemptions[0].reasonCode, "VATEX-EU-AE");
  // One row left means the update replaced E and K instead of adding AE to them.
  EXPECT_EQ(rows(fmt::format("SELECT category, reason_code FROM recurring_template_vat_exemptions "
                             "WHERE template_id = {}",
                             id),
                 2),
            std::vector<std::string>{"AE|VATEX-EU-AE"});
  ASSERT_TRUE(svc.Delete(id));
  // The rows of the other template must survive the delete.
  EXPECT_EQ(rows("SELECT template_id, category FROM recurring_template_vat_exemptions", 2),
            (std::vector<std::string>{fmt::format("{}|E", other), fmt::format("{}|K", other)}));
}

TEST_F(TemplateTest, BoundaryValuesAreAccepted) {
  auto in = input();
  // An end date equal to the start is allowed; just an earlier one is refused.
  in.endDate = in.startDate;
  in.paymentTermsDays = 365;
  in.cadence = "weekly";
  in.dayOfWeek = 0;
  in.dayOfMonth = 99;  // not this cadence's anchor: neither checked nor cleared
  auto made = svc.Create(in);
  ASSERT_TRUE(made) << made.error().message;
  EXPECT_EQ(made->tmpl.dayOfMonth, 99);
  // 2026-01-01 is a Thursday, so the first Sunday is three days later. That is past the end date
  // of 2026-01-01, and the template is accepted all the same.
  EXPECT_EQ(made->tmpl.nextRunDate, "2026-01-04");
}

TEST_F(TemplateTest, CreateStoresTheCleanedFormAndLogsIt) {
  auto in = input();
  in.name = "  Retainer  ";
  in.notes = "   ";
  in.footerOverride = "";
  in.endDate = "";
  in.dayOfMonth = 31;
  in.startDate = "2026-01-15";
  in.lines = {LineInput{"  Hosting ", "", " 12.50", "", "", ""},
              LineInput{"Support", "2", "60", "10", "VAT", "20"}};
  auto d = create(in);
  const auto& t = d.tmpl;
  EXPECT_EQ(t.name, "Retainer");
  EXPECT_EQ(t.customerName, "Acme Ltd");
  EXPECT_EQ(t.currencyCode, "USD");
  // With anchor 31 and a start on January 15, the first run is still in January.
  EXPECT_EQ(t.nextRunDate, "2026-01-31");
  EXPECT_EQ(t.lastRunDate, std::nullopt);
  EXPECT_FALSE(t.isPaused);

  Json j = d;
  // Blank text, whether empty or just spaces, becomes a JSON null here and a database NULL further
  // down.
  EXPECT_TRUE(j["template"]["notes"].is_null());
  EXPECT_TRUE(j["template"]["footerOverride"].is_null());
  EXPECT_TRUE(j["template"]["endDate"].is_null());
  EXPECT_TRUE(j["template"]["lastRunDate"].is_null());
  EXPECT_TRUE(j["template"]["dayOfWeek"].is_null());
  EXPECT_FALSE(j["template"].contains("createdAt"));
  EXPECT_FALSE(j["lines"][0].contains("position"));
  // The tax label is stored as NULL but reads back as an empty string, unlike the template's own
  // optional texts.
  EXPECT_EQ(j["lines"][0]["taxLabel"], "");

  // Descriptions are trimmed, while the unit price keeps its leading space. The empty quantity,
  // discount and tax rate are stored as 0, and positions count from 0.
  EXPECT_EQ(rows("SELECT position, description, quantity, unit_price, discount_percent, tax_label, "
                 "tax_rate_percent FROM recurring_template_lines ORDER BY position",
                 7),
            (std::vector<std::string>{"0|Hosting|0| 12.50|0|NULL|0", "1|Support|2|60|10|VAT|20"}));
  EXPECT_EQ(rows("SELECT notes, footer_override, end_date FROM recurring_templates", 3),
            std::vector<std::string>{"NULL|NULL|NULL"});

  auto entries = log();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].action, "create");
  EXPECT_EQ(entries[0].entityId, t.id);
  EXPECT_EQ(entries[0].summary, "Recurring template created: Retainer");
  EXPECT_EQ(entries[0].before, std::nullopt);
  // The log holds the template alone, without its lines, in the same JSON form that callers get.
  EXPECT_EQ(entries[0].after, Json(t).dump());

  // Decoding and encoding again must give identical JSON, so a field lost on the way in would show
  // as a difference.
  auto round = json::Decode<Detail>(j);
  ASSERT_TRUE(round);
  EXPECT_EQ(Json(*round), j);
}

TEST_F(TemplateTest, CreateInputArrivesFromJsonWithNullAnchors) {
  // Customer 1 is the one SetUp adds to the fresh database.
  auto in = json::Decode<CreateInput>(Json::parse(R"({
    "name": "Weekly", "customerId": 1, "cadence": "weekly", "dayOfMonth": null, "dayOfWeek": 3,
    "startDate": "2026-05-07", "endDate": "", "currencyCode": "eur", "paymentTermsDays": 7,
    "autoSend": true, "notes": "n", "footerOverride": "",
    "lines": [{"description": "A", "quantity": "1", "unitPrice": "2", "discountPercent": "",
               "taxLabel": "", "taxRatePercent": ""}]})"));
  ASSERT_TRUE(in) << in.error().message;
  EXPECT_EQ(in->dayOfMonth, std::nullopt);
  auto d = create(*in);
  // The start is a Thursday, so weekday 3 means the Wednesday of the following week.
  EXPECT_EQ(d.tmpl.nextRunDate, "2026-05-13");
  EXPECT_TRUE(d.tmpl.autoSend);
}

TEST_F(TemplateTest, UpdateNeverPointsTheScheduleBackToAPeriodThatRan) {
  struct Case {
    const char* what;
    std::optional<std::string> lastRun;
    std::string newStart;
    std::string expectedNext;
  };
  // After a run on 2026-05-01 the unchanged start alone would give 2026-01-01, a period already
  // billed, so the next run stays 2026-06-01. A template that never ran may move back: start
  // 2025-11-20 with anchor 1 gives 2025-12-01. A start of 2026-08-02 gives 2026-09-01, which is
  // later than the run due in June and so wins.
  const Case cases[] = {
      {"only the name changed after a run", "2026-05-01", "2026-01-01", "2026-06-01"},
      {"never ran, start moved into the past", std::nullopt, "2025-11-20", "2025-12-01"},
      {"start moved past the last run", "2026-05-01", "2026-08-02", "2026-09-01"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto made = create(input());
    if (c.lastRun) {
      // Sets both dates as a finished May run would leave them, without creating invoices.
      exec(
          fmt::format("UPDATE recurring_templates SET last_run_date = '{}', next_run_date = "
                      "'2026-06-01' WHERE id = {}",
                      *c.lastRun, made.tmpl.id));
    }
    // Taken after the SQL above, because the log's before value must match the row as Update found
    // it.
    const auto before = svc.Get(made.tmpl.id)->tmpl;
    auto in = input();
    in.name = "Renamed";
    in.startDate = c.newStart;
    in.lines.push_back(LineInput{"Extra", "1", "5", "", "", ""});
    auto updated = svc.Update(made.tmpl.id, in);
    ASSERT_TRUE(updated) << updated.error().message;
    EXPECT_EQ(updated->tmpl.nextRunDate, c.expectedNext);
    EXPECT_EQ(updated->tmpl.startDate, c.newStart);
    EXPECT_EQ(updated->tmpl.lastRunDate, c.lastRun);
    // The input holds two lines and the template had one. A total of two means the lines were
    // replaced, since appending would give three.
    EXPECT_EQ(updated->lines.size(), 2u);
    // The log lists the newest entry first, so front() is the update just made.
    auto entry = log().front();
    EXPECT_EQ(entry.summary, "Recurring template updated: Renamed");
    EXPECT_EQ(entry.before, Json(before).dump());
    EXPECT_EQ(entry.after, Json(updated->tmpl).dump());
  }
  expectError(svc.Update(999, input()), "recurring template not found");
}

TEST_F(TemplateTest, PausingTwiceWritesOnceAndKeepsTheSchedule) {
  auto made = create(input());
  auto paused = svc.SetPaused(made.tmpl.id, true);
  ASSERT_TRUE(paused);
  EXPECT_TRUE(paused->isPaused);
  auto again = svc.SetPaused(made.tmpl.id, true);
  ASSERT_TRUE(again);
  // Pausing a paused template still succeeds and returns the same template as the first call.
  EXPECT_EQ(Json(*again), Json(*paused));
  auto resumed = svc.SetPaused(made.tmpl.id, false);
  ASSERT_TRUE(resumed);
  // Resuming must not move the next run.
  EXPECT_EQ(resumed->nextRunDate, made.tmpl.nextRunDate);

  auto entries = log();
  // Create, pause and resume make three entries; a fourth would mean the repeated pause was
  // logged.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].summary, "Recurring template resumed: Retainer");
  EXPECT_EQ(entries[1].summary, "Recurring template paused: Retainer");
  EXPECT_EQ(entries[1].before, Json(made.tmpl).dump());
  expectError(svc.SetPaused(999, true), "recurring template not found");
}

TEST_F(TemplateTest, ListPutsActiveTemplatesFirstSoonestFirst) {
  EXPECT_TRUE(svc.List()->empty());
  // An empty list must encode as an empty array and not as null.
  EXPECT_EQ(Json(*svc.List()).dump(), "[]");
  auto in = input();
  in.name = "Late";
  in.startDate = "2026-03-02";
  auto late = create(in).tmpl.id;
  in.name = "Paused";
  // This gives the earliest next run of the three, so it comes last purely because it is paused.
  in.startDate = "2025-01-01";
  auto paused = create(in).tmpl.id;
  ASSERT_TRUE(svc.SetPaused(paused, true));
  in.name = "Soon";
  in.startDate = "2026-01-01";
  auto soon = create(in).tmpl.id;
  std::vector<int64_t> order;
  auto listed = svc.List();
  ASSERT_TRUE(listed);
  for (const auto& t : *listed) order.push_back(t.id);
  // The templates were created as late, paused, soon, so plain id order would fail here. Their
  // next runs are 2026-01-01 for soon and 2026-04-01 for late.
  EXPECT_EQ(order, (std::vector<int64_t>{soon, late, paused}));
}

TEST_F(TemplateTest, DeleteKeepsGeneratedInvoicesAndDropsLinesAndMarkers) {
  auto made = create(input());
  auto generated = svc.GenerateDue();
  ASSERT_TRUE(generated);
  // Today is 2026-05-20, so the runs on the 1st of January to May are due and each makes an
  // invoice.
  ASSERT_EQ(generated->created.size(), 5u);
  ASSERT_TRUE(svc.Delete(made.tmpl.id));
  // Invoices outlive the template that made them, while its run markers and lines go with it.
  EXPECT_EQ(count("SELECT COUNT(*) FROM invoices"), 5);
  EXPECT_EQ(count("SELECT COUNT(*) FROM recurring_runs"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM recurring_template_lines"), 0);
  auto entry = log().front();
  EXPECT_EQ(entry.action, "delete");
  EXPECT_EQ(entry.summary, "Recurring template deleted: Retainer");
  // A deletion has no later state to record, so after is empty.
  EXPECT_EQ(entry.after, std::nullopt);
  expectError(svc.Get(made.tmpl.id), "recurring template not found");
  auto gone = svc.Delete(made.tmpl.id);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().message, "recurring template not found");
}

TEST_F(TemplateTest, AMissingCustomerIsNamedAndWritesNothing) {
  auto in = input();
  // An id that no customer has, since the fixture adds just one.
  in.customerId = customer + 100;
  const auto before = footprint();
  expectError(svc.Create(in), "the customer for this template no longer exists");
  auto made = create(input());
  // The successful create changed the counts, so the refused update needs a new baseline.
  const auto afterCreate = footprint();
  expectError(svc.Update(made.tmpl.id, in), "the customer for this template no longer exists");
  EXPECT_EQ(footprint(), afterCreate);
  // Shows that the footprint does react to a write, which gives the equality checks their meaning.
  EXPECT_NE(before, afterCreate);
  // The table's own length check, reached by a code that is three letters
  // only once trimmed.
  in = input();
  in.currencyCode = " usd";
  expectError(svc.Create(in),
              "couldn't save this template — check the name, the currency code, and that every "
              "line has a description");
  // The save fails at the table here and not in the input checks, and it still must leave no
  // template, line or log entry behind.
  EXPECT_EQ(footprint(), afterCreate);
}

}  // namespace
}  // namespace ledgora::recurring
