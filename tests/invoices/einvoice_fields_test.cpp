/*
 * Checks how the e-invoice fields of an invoice, its lines and its VAT exemptions are cleaned,
 * stored, rewritten, deleted and refused. Most tests start from one fully filled input, change a
 * few fields, send it through the invoice service, and compare the result as short joined strings,
 * with direct SQL and activity log snapshots for what the service does not show. The refusal cases
 * run each bad input through both create and update and then confirm that nothing was written. The
 * last test builds a database with only the early migrations, opens it normally and reads the old
 * invoice back.
 */
#include <functional>

#include <fmt/format.h>

#include "db/open.h"
#include "invoice_fixture.h"

namespace ledgora::invoices {
namespace {

using testing::line;

// Adds the two e-invoice fields to a line made by the fixture's helper. The line is taken by
// value, so the caller's copy is unchanged.
LineInput coded(LineInput l, std::string unit, std::string category) {
  l.unitCode = std::move(unit);
  l.vatCategory = std::move(category);
  return l;
}

class EInvoiceFieldsTest : public testing::InvoiceTest {
 protected:
  // Every e-invoice field filled, with the spacing and case a person types.
  CreateInput filled() {
    // The three lines differ in what they leave out: the first has a unit with stray spaces and a
    // category, the second only a category, the third neither.
    auto in = input("draft",
                    {coded(line("Consulting", "2", "100", "", "20"), " HUR ", "S"),
                     coded(line("Export", "1", "50", "", "0"), "", "G"), line("Plain", "1", "10")});
    in.currencyCode = "gbp";
    in.buyerReference = " 04011000-12345-03 ";
    in.orderReference = "PO-77";
    in.deliveryDate = "2024-02-20";
    in.periodStart = "2024-02-01";
    in.periodEnd = "2024-02-29";
    in.taxCurrencyCode = " eur ";
    in.taxExchangeRate = "1.1650";
    // One exemption has a lower-case code and padded category, the other has a text but no code,
    // so both cleaning and the missing code are covered.
    in.vatExemptions = {{" G ", "vatex-eu-g", "Export outside the EU"},
                        {"E", "", "Exempt under section 4"}};
    return in;
  }
  // Joins seven fields with bars, so each keeps its place even when empty: an invoice with none of
  // them reads as six bars in a row.
  std::string fields(const Invoice& v) {
    return v.buyerReference + "|" + v.orderReference + "|" + v.deliveryDate + "|" + v.periodStart +
           "|" + v.periodEnd + "|" + v.taxCurrencyCode + "|" + v.taxExchangeRate;
  }
  static std::string exemptions(const std::vector<VatExemption>& list) {
    std::string out;
    for (const auto& e : list) out += e.category + "|" + e.reasonCode + "|" + e.reasonText + ";";
    return out;
  }
  static std::string codes(const std::vector<Line>& lines) {
    std::string out;
    for (const auto& l : lines) out += l.unitCode + "/" + l.vatCategory + ";";
    return out;
  }
  // A log entry without a snapshot parses as JSON null instead of throwing.
  static json::Json snapshot(const std::optional<std::string>& stored) {
    return json::Json::parse(stored.value_or("null"));
  }
  // The log and the service keep the database they were given, so both must be pointed at the new
  // one after the fixture reopens it.
  void reopen() {
    Reopen();
    activityLog = activity::Service{database};
    svc.db = database;
  }
};

TEST_F(EInvoiceFieldsTest, EveryFieldIsStoredCleanedAndReadBackAfterReopening) {
  const auto made = create(filled());
  // Spaces are trimmed, the tax currency is upper-cased and 1.1650 loses its trailing zero.
  const std::string stored = "04011000-12345-03|PO-77|2024-02-20|2024-02-01|2024-02-29|EUR|1.165";
  const std::string reasons = "G|VATEX-EU-G|Export outside the EU;E||Exempt under section 4;";
  EXPECT_EQ(fields(made.invoice), stored);
  EXPECT_EQ(exemptions(made.vatExemptions), reasons);
  // A missing unit is filled in as C62, while a missing category stays empty rather than being
  // guessed from the rate.
  EXPECT_EQ(codes(made.lines), "HUR/S;C62/G;C62/;");
  // Left-out values are stored as NULL, not as empty strings. Only the plain line has no category,
  // and only the second exemption has no code.
  EXPECT_EQ(text("SELECT COUNT(*) FROM invoice_lines WHERE vat_category IS NULL"), "1");
  EXPECT_EQ(text("SELECT COUNT(*) FROM invoice_vat_exemptions WHERE reason_code IS NULL"), "1");

  reopen();
  auto got = svc.Get(made.invoice.id);
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ(fields(got->invoice), stored);
  EXPECT_EQ(exemptions(got->vatExemptions), reasons);
  EXPECT_EQ(codes(got->lines), "HUR/S;C62/G;C62/;");

  // The snapshot in the log must hold the cleaned values, not what was typed.
  auto after = snapshot(log().front().after);
  EXPECT_EQ(after["buyerReference"], "04011000-12345-03");
  EXPECT_EQ(after["taxExchangeRate"], "1.165");
  EXPECT_EQ(after["vatExemptions"][0]["reasonCode"], "VATEX-EU-G");
}

TEST_F(EInvoiceFieldsTest, UpdateRewritesTheFieldsAndExemptionsAndCanEmptyThem) {
  const auto made = create(filled());
  auto in = filled();
  in.buyerReference = "";
  in.deliveryDate = "";
  // Start and end on the same day form a valid period of one day.
  in.periodStart = "2024-03-01";
  in.periodEnd = "2024-03-01";
  in.taxCurrencyCode = "CHF";
  in.taxExchangeRate = "0.98";
  // One exemption replaces two, so rows that were added to instead of rewritten would show as
  // three.
  in.vatExemptions = {{"AE", "VATEX-EU-AE", ""}};
  in.lines = {coded(line("Hours", "3", "40"), "HUR", "")};
  auto updated = svc.Update(made.invoice.id, in);
  ASSERT_TRUE(updated) << updated.error().message;
  EXPECT_EQ(fields(updated->invoice), "|PO-77||2024-03-01|2024-03-01|CHF|0.98");
  EXPECT_EQ(exemptions(updated->vatExemptions), "AE|VATEX-EU-AE|;");
  EXPECT_EQ(codes(updated->lines), "HUR/;");
  EXPECT_EQ(text("SELECT COUNT(*) FROM invoices WHERE buyer_reference IS NULL AND "
                 "delivery_date IS NULL"),
            "1");
  auto before = snapshot(log().front().before);
  auto after = snapshot(log().front().after);
  // The snapshot before the update still has both old exemptions, so it has to be taken before
  // their rows are replaced.
  EXPECT_EQ(before["vatExemptions"].size(), 2u);
  EXPECT_EQ(after["vatExemptions"].size(), 1u);
  EXPECT_EQ(before["deliveryDate"], "2024-02-20");
  EXPECT_EQ(after["deliveryDate"], "");

  in = input("draft");
  // An input without any e-invoice field empties them all; leaving a field out does not mean
  // keeping its old value.
  updated = svc.Update(made.invoice.id, in);
  ASSERT_TRUE(updated) << updated.error().message;
  EXPECT_EQ(fields(updated->invoice), "||||||");
  EXPECT_EQ(count("SELECT COUNT(*) FROM invoice_vat_exemptions"), 0);
}

TEST_F(EInvoiceFieldsTest, DeletingAnInvoiceTakesItsExemptionsAndOnlyThose) {
  const auto first = create(filled());
  const auto second = create(filled());
  ASSERT_TRUE(svc.Delete(first.invoice.id));
  // Each invoice has two exemptions, so two of the four rows remain, and the next query shows that
  // they belong to the second invoice.
  EXPECT_EQ(count("SELECT COUNT(*) FROM invoice_vat_exemptions"), 2);
  EXPECT_EQ(count(fmt::format("SELECT COUNT(*) FROM invoice_vat_exemptions WHERE invoice_id = {}",
                              second.invoice.id)),
            2);
  // The log entry of the deletion still lists the exemptions that went with the invoice.
  EXPECT_EQ(snapshot(log().front().before)["vatExemptions"].size(), 2u);
}

TEST_F(EInvoiceFieldsTest, ACategoryThatDisagreesWithTheRateStillSaves) {
  // Whether S at 0 % or E at 20 % is right is for the e-invoice check to say.
  auto in = input("sent", {coded(line("A", "1", "10", "", "0"), "", "S"),
                           coded(line("B", "1", "10", "", "20"), "", "E")});
  EXPECT_EQ(codes(create(in).lines), "C62/S;C62/E;");
}

TEST_F(EInvoiceFieldsTest, RefusalsSayWhatToFixAndWriteNothing) {
  struct Case {
    const char* name;
    std::function<void(CreateInput&)> change;
    std::string message;
  };
  // One character over the limit of 200.
  const std::string longText(201, 'r');
  // Each case spoils a filled input that is otherwise accepted, so the message can come only from
  // that change. Messages are compared by their beginning, which lets those ending in a colon
  // leave out the detail that follows. Lines and exemptions are counted from 1 in the messages:
  // index 1 in the code is exemption 2 in the text.
  const Case cases[] = {
      {"long buyer reference", [&](auto& in) { in.buyerReference = longText; },
       "buyer reference is longer than 200 characters"},
      {"long order reference", [&](auto& in) { in.orderReference = longText; },
       "order reference is longer than 200 characters"},
      {"delivery date", [](auto& in) { in.deliveryDate = "2024-02-30"; },
       "invalid delivery date: "},
      {"period start", [](auto& in) { in.periodStart = "soon"; }, "invalid service period start: "},
      {"half a period",
       [](auto& in) {
         // The filled input already has both dates. Emptying the start leaves only the end, which
         // is the half period meant here.
         in.periodStart = "";
         in.periodEnd = "2024-02-01";
       },
       "a service period needs both a start and an end date"},
      {"backwards period", [](auto& in) { in.periodEnd = "2024-01-31"; },
       "the service period cannot end before it starts"},
      {"rate without currency", [](auto& in) { in.taxCurrencyCode = " "; },
       "enter the tax currency the exchange rate converts to, or leave both empty"},
      {"currency without rate", [](auto& in) { in.taxExchangeRate = ""; },
       "enter the exchange rate to the tax currency too, or leave both empty"},
      {"currency not 3 letters", [](auto& in) { in.taxCurrencyCode = "EU1"; },
       "tax currency code must be a 3-letter ISO code"},
      {"currency is the invoice's", [](auto& in) { in.taxCurrencyCode = "GBP"; },
       "the tax currency is the invoice's own currency — leave the tax currency and exchange "
       "rate empty"},
      {"rate not a number", [](auto& in) { in.taxExchangeRate = "1,2"; },
       "exchange rate \"1,2\" is not a valid number"},
      {"rate zero", [](auto& in) { in.taxExchangeRate = "0"; },
       "the exchange rate must be more than 0"},
      {"rate negative", [](auto& in) { in.taxExchangeRate = "-1.1"; },
       "the exchange rate must be more than 0"},
      {"rate too precise", [](auto& in) { in.taxExchangeRate = "1.0000000000001"; },
       "exchange rate has too many digits — at most 40 significant digits and 12 decimal "
       "places"},
      {"exemption without category", [](auto& in) { in.vatExemptions[1].category = " "; },
       "VAT exemption 2: choose its VAT category"},
      {"exemption of unknown category", [](auto& in) { in.vatExemptions[0].category = "X"; },
       "VAT exemption 1: \"X\" is not a VAT category: use S, Z, E, AE, K, G, O, L or M"},
      {"exemption of a taxed category", [](auto& in) { in.vatExemptions[0].category = "S"; },
       "VAT exemption 1: category \"S\" charges VAT, so it takes no exemption reason"},
      {"category twice", [](auto& in) { in.vatExemptions[1].category = "G"; },
       "VAT exemption 2: category \"G\" already has an exemption reason — keep one"},
      {"bad reason code", [](auto& in) { in.vatExemptions[0].reasonCode = "EU-G"; },
       "VAT exemption 1: \"EU-G\" is not an exemption reason code: it reads like VATEX-EU-IC or "
       "VATEX-EU-79-C"},
      {"no reason at all",
       [](auto& in) {
         // Spaces alone count as empty, so this exemption has a category but neither a code nor a
         // text.
         in.vatExemptions[1] = {"E", " ", " "};
       },
       "VAT exemption 2: give a reason code or a reason text for category \"E\""},
      {"long reason text",
       [](auto& in) { in.vatExemptions[1].reasonText = std::string(2001, 'x'); },
       "VAT exemption 2: reason text is longer than 2000 characters"},
      {"bad unit", [](auto& in) { in.lines[1].unitCode = "hour"; },
       "line 2: \"hour\" is not a unit code: it is 2 or 3 capital letters or digits, like C62 or "
       "HUR"},
      {"bad line category", [](auto& in) { in.lines[2].vatCategory = "VAT"; },
       "line 3: \"VAT\" is not a VAT category: use S, Z, E, AE, K, G, O, L or M"},
  };
  // The target of the updates, a draft with no e-invoice fields, so anything a refused update
  // wrote would stand out.
  const auto existing = create(input("draft"));
  const auto countsBefore = fmt::format("{}/{}/{}", count("SELECT COUNT(*) FROM invoices"),
                                        count("SELECT COUNT(*) FROM invoice_lines"),
                                        count("SELECT COUNT(*) FROM invoice_vat_exemptions"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto in = filled();
    c.change(in);
    // Both calls are made before the first result is looked at. Create and update must refuse with
    // the same message, so a rule applied in only one of them fails here.
    for (auto result : {svc.Create(in), svc.Update(existing.invoice.id, in)}) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().kind, ErrorKind::Invalid);
      EXPECT_TRUE(result.error().message.starts_with(c.message)) << result.error().message;
    }
  }
  // The counts show that no row was added or removed; the fields of the existing draft are read
  // afterwards because an overwrite would not change a count.
  EXPECT_EQ(fmt::format("{}/{}/{}", count("SELECT COUNT(*) FROM invoices"),
                        count("SELECT COUNT(*) FROM invoice_lines"),
                        count("SELECT COUNT(*) FROM invoice_vat_exemptions")),
            countsBefore);
  EXPECT_EQ(fields(svc.Get(existing.invoice.id)->invoice), "||||||");
}

// Books written before the e-invoice columns existed.
TEST(EInvoiceOldBooksTest, AnInvoiceFromBeforeTheColumnsReadsAsOneUnitAndNothingElse) {
  ledgora::testing::TempDir dir;
  {
    // Opened as a bare file so that the test itself decides which migrations run.
    auto old = db::Db::OpenFile(dir / "ledgora.db");
    ASSERT_TRUE(old) << old.error().message;
    std::vector<EmbeddedFile> upToSeven;
    for (const auto& f : db::embeddedMigrations()) {
      // Names are compared as text, which works because they start with a zero-padded number: 007
      // sorts before 008.
      if (f.name < std::string_view("008")) upToSeven.push_back(f);
    }
    ASSERT_TRUE(db::runMigrations(**old, upToSeven));
    auto written = (*old)->Read([](db::Conn& c) {
      // Written by SQL and not through the service, because the service expects columns that these
      // tables do not have yet.
      return c.ExecScript(
          "INSERT INTO customers (id, name, created_at, updated_at) VALUES (1, 'Old', 't', 't');"
          "INSERT INTO invoices (id, number, customer_id, issue_date, due_date, subtotal, "
          "tax_total, total, amount_paid, balance, created_at, updated_at) VALUES (5, 'INV-0005', "
          "1, '2023-01-01', '2023-01-31', '10', '0', '10', '0', '10', 't', 't');"
          "INSERT INTO invoice_lines (invoice_id, position, description, quantity, unit_price, "
          "discount_percent, tax_rate_percent, line_subtotal, line_tax, line_total) VALUES "
          "(5, 0, 'Old work', '1', '10', '0', '0', '10', '0', '10');");
    });
    ASSERT_TRUE(written) << written.error().message;
    (*old)->Close();
  }
  // The normal way of opening brings the old tables up to date, after which the service can read
  // them.
  auto opened = db::Open(dir.path());
  ASSERT_TRUE(opened) << opened.error().message;
  Service svc{.db = *opened};
  auto got = svc.Get(5);
  ASSERT_TRUE(got) << got.error().message;
  const auto& v = got->invoice;
  EXPECT_EQ(v.buyerReference + v.orderReference + v.deliveryDate + v.periodStart + v.periodEnd +
                v.taxCurrencyCode + v.taxExchangeRate,
            "");
  EXPECT_TRUE(got->vatExemptions.empty());
  ASSERT_EQ(got->lines.size(), 1u);
  // A line stored before units existed reads as C62, the same as a new line that leaves its unit
  // out.
  EXPECT_EQ(got->lines[0].unitCode, "C62");
  EXPECT_EQ(got->lines[0].vatCategory, "");
  // An empty list must appear in the JSON as an empty array, not as null or a missing key.
  EXPECT_EQ(json::Json(*got)["vatExemptions"], json::Json::array());
}

}  // namespace
}  // namespace ledgora::invoices
