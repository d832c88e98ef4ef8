// E-invoices of invoices made through the services: readiness in the user's
// words, and files that the official schemas and our own rule checker (a
// reader independent of the writer) accept, for a corpus covering every VAT
// category, discounts, negative lines, rounding edges and a second currency.
#include "einvoicing/service.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "creditnotes/service.h"
#include "invoices/service.h"
#include "pdf/renderers.h"
#include "support/day_clock.h"
#include "support/db_fixture.h"
#include "support/process.h"

namespace ledgora::einvoice {
namespace {

namespace fs = std::filesystem;

// Sibling of the source tree, so a checkout may lack it. The tests that need the official schemas
// look for its "xsd" folder and skip themselves when it is absent, while the other tests run
// without it.
const fs::path kShared = fs::path(LEDGORA_SOURCE_DIR) / ".." / "shared" / "einvoice";
// Run as a separate Python process. It gets a format word, the --schema switch and then the paths
// of the written files, and exit status 0 means that it accepted them.
const fs::path kRules = fs::path(LEDGORA_SOURCE_DIR) / "tests/einvoice/rules/einvoice_rules.py";

// The tests that loop over this list expect the same readiness and acceptance from each entry, so
// a format added here must pass both corpora and the currency test.
constexpr Format kFormats[] = {Format::FacturX, Format::XRechnungCii, Format::XRechnungUbl,
                               Format::Peppol};

// Figures are passed as decimal text, so "12.345678" or "0.0833333333" reaches the service without
// passing through a binary float. Mind the argument order: the rate comes before category,
// discount and unit, and an empty string leaves one of those three unset.
invoices::LineInput line(std::string description, std::string quantity, std::string price,
                         std::string rate, std::string category = "", std::string discount = "",
                         std::string unit = "") {
  invoices::LineInput l;
  l.description = std::move(description);
  l.quantity = std::move(quantity);
  l.unitPrice = std::move(price);
  l.discountPercent = std::move(discount);
  l.taxRatePercent = std::move(rate);
  l.vatCategory = std::move(category);
  l.unitCode = std::move(unit);
  return l;
}

// Each test starts from the empty services of SetUp and adds what it needs: business settings
// through fillBusiness, customers through customer, invoices through invoice and credit notes
// through creditNote. The ids these return are then handed to the service under test, which reads
// the records back from the same database.
class EInvoiceServiceTest : public testing::DbTest {
 protected:
  // The base class goes first, because the services below are built on its database. The invoice
  // and e-invoice services keep the address of settingsSvc, a member that is assigned in place, so
  // a setting changed later in a test is seen by both.
  void SetUp() override {
    DbTest::SetUp();
    settingsSvc = settings::Service{database, nullptr, &clock};
    customerSvc = customers::Service{database, nullptr, &clock};
    invoiceSvc = invoices::Service{database, nullptr, &settingsSvc, {}, &clock};
    svc = Service{database, &settingsSvc};
  }

  // A German business with the items the formats ask for, so that a test can take one thing away
  // or change it and know the cause of what follows. It returns void because ASSERT_TRUE needs
  // that; a failed save ends this helper and is recorded, but doesn't by itself end the calling
  // test.
  void fillBusiness(bool peppolId = true) {
    settings::Values v = {
        {"COMPANY_NAME", "Nordlicht Design GmbH"},
        {"COMPANY_EMAIL", "rechnung@nordlicht.example"},
        {"COMPANY_PHONE", "+49 40 1234567"},
        {"COMPANY_TAX_ID", "22/815/08154"},
        {"COMPANY_STREET", "Hafenstraße 12"},
        {"COMPANY_POSTCODE", "20457"},
        {"COMPANY_CITY", "Hamburg"},
        {"COMPANY_COUNTRY", "DE"},
        {"COMPANY_VAT_ID", "DE123456789"},
        {"BANK_IBAN", "DE89 3704 0044 0532 0130 00"},
        {"BANK_BIC", "COBADEFFXXX"},
        {"REGIONAL_DEFAULT_CURRENCY", "EUR"},
    };
    // Scheme and identifier belong together as one electronic address, so both are set or neither
    // is.
    if (peppolId) {
      v["EINVOICE_ENDPOINT_SCHEME"] = "9930";
      v["EINVOICE_ENDPOINT_ID"] = "DE123456789";
    }
    auto saved = settingsSvc.SetMany(v);
    ASSERT_TRUE(saved) << saved.error().message;
  }

  // Returns the new id, or 0 after recording a failure. EXPECT is used because an ASSERT can't
  // stand in a function that returns a value, so the test runs on with the 0.
  int64_t customer(customers::CreateInput in) {
    auto made = customerSvc.Create(in);
    EXPECT_TRUE(made) << made.error().message;
    return made ? made->id : 0;
  }

  // A buyer complete enough for all four formats. Tests copy it and blank or replace single
  // fields: without buyerReference, for example, XRechnung refuses the document.
  customers::CreateInput german() {
    customers::CreateInput in;
    in.name = "Stadtwerke Kiel AG";
    in.email = "einkauf@stadtwerke.example";
    in.defaultCurrencyCode = "EUR";
    in.addressStreet = "Uferweg 3";
    in.addressPostcode = "24103";
    in.addressCity = "Kiel";
    in.addressCountry = "DE";
    in.vatId = "DE987654321";
    in.buyerReference = "04011000-12345-03";
    in.endpointScheme = "9930";
    in.endpointId = "DE987654321";
    return in;
  }

  // Keeps the German buyer's street, email, buyer reference and electronic address, and replaces
  // only what places the buyer in another country. An empty vatId stands for a buyer without one,
  // as in the US case.
  customers::CreateInput abroad(std::string country, std::string vatId) {
    auto in = german();
    // Must come before country is moved from on the next line, or the name would lose its country.
    in.name = "Client " + country;
    in.addressCountry = std::move(country);
    in.vatId = std::move(vatId);
    in.addressPostcode = "1000";
    in.addressCity = "Capital";
    return in;
  }

  // Creates the invoice through the real service, so its line figures and totals are the service's
  // own. The dates are fixed and the issue date equals the fixture clock's day. Returns 0 after a
  // recorded failure, as customer does.
  int64_t invoice(int64_t customerId, std::vector<invoices::LineInput> lines,
                  std::function<void(invoices::CreateInput&)> more = {}) {
    invoices::CreateInput in;
    in.customerId = customerId;
    in.issueDate = "2027-01-04";
    in.dueDate = "2027-01-18";
    in.currencyCode = "EUR";
    in.status = "sent";
    in.lines = std::move(lines);
    // Runs after the defaults, so a test can override any of them, such as the currency. The check
    // matters because calling an empty std::function throws.
    if (more) more(in);
    auto made = invoiceSvc.Create(in);
    EXPECT_TRUE(made) << made.error().message;
    return made ? made->invoice.id : 0;
  }

  // A credit note of the invoice as the books hold one: the chosen lines
  // (every line when none is named) copied with their figures, the totals
  // their sums, positive.
  int64_t creditNote(int64_t invoiceId, std::vector<size_t> lines = {},
                     const std::string& notes = "") {
    // The rows are written with SQL from the stored invoice, and no figure is calculated again
    // except the sums. The indexes in lines count from 0 and must exist in the invoice, since they
    // aren't checked.
    auto inv = invoiceSvc.Get(invoiceId);
    EXPECT_TRUE(inv) << inv.error().message;
    if (!inv) return 0;
    if (lines.empty())
      for (size_t i = 0; i < inv->lines.size(); ++i) lines.push_back(i);
    decimal::Decimal subtotal, tax;
    for (size_t i : lines) {
      subtotal += *decimal::Parse(inv->lines[i].lineSubtotal);
      tax += *decimal::Parse(inv->lines[i].lineTax);
    }
    // Numbered by the fixture's own counter, so the first credit note of a test is GS-1. Tests
    // look for that number in the XML.
    const std::string number = "GS-" + std::to_string(++credits);
    // The return type is spelled out because the callback ends either with an error passed on by
    // TRY or with the new id, and no single type could be deduced from the two.
    auto written = database->Read([&](db::Conn& c) -> Result<int64_t> {
      const auto& i = inv->invoice;
      // The issue date is fixed and later than the invoice's, so a test can tell the two dates
      // apart in the file. Empty notes are stored as NULL, not as an empty text.
      TRY(
          c.Exec("INSERT INTO credit_notes (number, invoice_id, customer_id, issue_date, "
                 "currency_code, status, subtotal, tax_total, total, notes, created_at, "
                 "updated_at) VALUES (?, ?, ?, '2027-02-11', ?, 'issued', ?, ?, ?, ?, 'now', "
                 "'now')",
                 number, i.id, i.customerId, i.currencyCode, subtotal.String(), tax.String(),
                 (subtotal + tax).String(),
                 notes.empty() ? std::optional<std::string>() : std::optional(notes)));
      // The number identifies the row just inserted, as the counter doesn't repeat within a test.
      // Step must move to the row before its id can be read.
      auto id = TRY(c.Query("SELECT id FROM credit_notes WHERE number = ?", number));
      TRY(id.Step());
      const int64_t creditId = id.Int(0);
      int position = 0;
      // Position counts the credited lines from 0 and is not the index in the invoice: crediting
      // {1} alone gives that line position 0. The link to the invoice line is kept in
      // invoice_line_id.
      for (size_t k : lines) {
        const auto& l = inv->lines[k];
        // An invoice line without a VAT category is stored with NULL here, so the reader has to
        // work out the category as it does for the invoice.
        TRY(c.Exec(
            "INSERT INTO credit_note_lines (credit_note_id, invoice_line_id, position, "
            "description, quantity, unit_price, discount_percent, tax_label, "
            "tax_rate_percent, line_subtotal, line_tax, line_total, unit_code, "
            "vat_category) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            creditId, l.id, position++, l.description, l.quantity, l.unitPrice, l.discountPercent,
            l.taxLabel, l.taxRatePercent, l.lineSubtotal, l.lineTax, l.lineTotal, l.unitCode,
            l.vatCategory.empty() ? std::optional<std::string>() : std::optional(l.vatCategory)));
      }
      // All the invoice's exemption reasons are copied, including those of categories whose lines
      // were not chosen. The insert names no columns, so its values must stay in the table's
      // column order.
      for (const auto& e : inv->vatExemptions)
        TRY(c.Exec("INSERT INTO credit_note_vat_exemptions VALUES (?, ?, ?, ?)", creditId,
                   e.category, e.reasonCode, e.reasonText));
      return creditId;
    });
    EXPECT_TRUE(written) << written.error().message;
    return written ? *written : 0;
  }

  // Customers whose documents' PDFs carry Factur-X or not, by their format
  // preference and readiness.
  struct PdfCase {
    // Shown by SCOPED_TRACE, so a failure inside the loop tells which customer it belongs to.
    const char* what;
    int64_t customerId;
    // What the PDF tests expect: true when the XML for the PDF must have content, false when it
    // must be empty.
    bool carries;
  };
  // One input is changed step by step, so each customer inherits what the earlier steps left. The
  // order of the result matters too: the PDF tests take cases[2], the customer without a
  // preference, to try the business default.
  std::vector<PdfCase> pdfCases() {
    auto in = german();
    in.einvoiceFormat = "facturx";
    auto facturx = customer(in);
    in.name = "Prefers UBL";
    in.einvoiceFormat = "xrechnung-ubl";
    auto ubl = customer(in);
    in.name = "No preference";
    in.einvoiceFormat = "";
    auto none = customer(in);
    // The format goes back to Factur-X, so the missing country is the only reason left for this
    // customer's documents to carry nothing.
    in.name = "Somebody abroad";
    in.einvoiceFormat = "facturx";
    in.addressCountry = "";  // readiness asks for the country
    auto unready = customer(in);
    return {{"Factur-X, ready", facturx, true},
            {"UBL", ubl, false},
            {"no format anywhere", none, false},
            {"Factur-X, not ready", unready, false}};
  }

  // Each problem as "where: message", and an empty list for a document that is ready. A check that
  // fails outright gives an empty list as well, but has then already been recorded as a failure.
  std::vector<std::string> messages(int64_t id, Format format) {
    auto checked = svc.Check(id, std::string(FormatWord(format)));
    EXPECT_TRUE(checked) << checked.error().message;
    std::vector<std::string> out;
    if (checked)
      for (const auto& p : checked->problems) out.push_back(p.where + ": " + p.message);
    return out;
  }

  // GoogleTest builds a new fixture for each test, so the numbering of credit notes starts over
  // every time.
  int credits = 0;
  // Stands still at the issue date used by invoice(), so results don't depend on the day the tests
  // run. It is declared before the services that keep its address and therefore outlives them.
  testing::DayClock clock{[] { return std::string("2027-01-04"); }};
  settings::Service settingsSvc;
  customers::Service customerSvc;
  invoices::Service invoiceSvc;
  Service svc;
};

// Nothing is filled in for the business and the customer has only a name. The check must report
// all gaps in one go rather than stop at the first, and Export must then refuse instead of
// returning a partial file.
TEST_F(EInvoiceServiceTest, AUserWhoFilledNothingInLearnsEveryMissingItemBeforeAnyFileIsWritten) {
  auto bare = customer([] {
    customers::CreateInput in;
    in.name = "Somebody";
    return in;
  }());
  auto id = invoice(bare, {line("Work", "1", "100", "19")});
  auto found = messages(id, Format::XRechnungCii);
  // The full text is compared, including the "business: " or "customer: " prefix that messages
  // adds, since the wording tells the user where to go.
  for (const char* expected : {
           "business: The business has no VAT ID. Add it in Settings → Business.",
           "customer: The customer has no country. Add it in the customer's details.",
       }) {
    EXPECT_NE(std::find(found.begin(), found.end(), expected), found.end())
        << expected << "\nfound:\n"
        << fmt::format("{}", fmt::join(found, "\n"));
  }
  // A lower bound instead of an exact count, so that further requirements can be added without
  // breaking this test, while a check that stops early still fails it.
  EXPECT_GE(found.size(), 8u) << fmt::format("{}", fmt::join(found, "\n"));
  // Without the business's country there is no VAT currency to convert to.
  for (auto format : kFormats) {
    for (const auto& m : messages(id, format))
      EXPECT_EQ(m.find("exchange rate"), std::string::npos) << FormatWord(format) << ": " << m;
  }

  auto refused = svc.Export(id, "xrechnung-cii");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ErrorKind::Invalid);
  // Only the opening is fixed; the problems follow it. The format appears under its readable name,
  // not as the word "xrechnung-cii" that was passed in.
  EXPECT_TRUE(
      refused.error().message.starts_with("This invoice is not ready to send as XRechnung (CII): "))
      << refused.error().message;
}

// Two customers differ only in their preference. An empty format in the call means "not chosen",
// which sends the service on to the customer's preference and then to the setting.
TEST_F(EInvoiceServiceTest, TheFormatComesFromTheCallThenTheCustomerThenTheBusiness) {
  fillBusiness();
  auto in = german();
  auto plain = customer(in);
  in.name = "Prefers UBL";
  in.einvoiceFormat = "xrechnung-ubl";
  auto prefers = customer(in);
  auto forPlain = invoice(plain, {line("Work", "1", "100", "19")});
  auto forPrefers = invoice(prefers, {line("Work", "1", "100", "19")});

  // Runs before the default is set, so there is nothing left to fall back on and the service must
  // answer with an error rather than pick a format itself.
  auto none = svc.Check(forPlain, "");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message,
            "Choose an e-invoice format: the customer has no preferred one and Settings → "
            "E-invoicing names no default.");
  EXPECT_EQ(svc.Check(forPrefers, "")->format, "xrechnung-ubl");
  // The explicit word wins over the customer's stored preference for UBL.
  EXPECT_EQ(svc.Check(forPrefers, "peppol")->format, "peppol");
  ASSERT_TRUE(settingsSvc.Set("EINVOICE_DEFAULT_FORMAT", "facturx"));
  EXPECT_EQ(svc.Check(forPlain, "")->format, "facturx");
  // An unknown word is an error even though a business default now exists; it doesn't fall through
  // to the next source.
  auto unknown = svc.Check(forPlain, "pdf");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().kind, ErrorKind::Invalid);

  // The same fallback holds for the file export. The plain <Invoice root shows that UBL was
  // written, as a CII file starts with CrossIndustryInvoice.
  auto file = svc.ExportFile(forPrefers, "");
  ASSERT_TRUE(file) << file.error().message;
  EXPECT_TRUE(file->name.ends_with(".xml")) << file->name;
  EXPECT_NE(file->xml.find("<Invoice"), std::string::npos);
}

// One corpus, every format: each file must pass the official schema and our
// rule checker, which reads the XML back on its own.
TEST_F(EInvoiceServiceTest, ACorpusOfInvoicesPassesTheSchemasAndTheRulesInEveryFormat) {
  if (!fs::exists(kShared / "xsd"))
    GTEST_SKIP() << "the official e-invoice schemas are not there (" << kShared.string() << ")";
  fillBusiness();
  auto de = customer(german());
  auto fr = customer(abroad("FR", "FR40303265045"));
  auto us = customer(abroad("US", ""));
  // Ten decimals on purpose. Times 1234.5678 and less 3.333%, it comes to about 99.4516, so
  // quantity, price and discount all have more places than the amount in the file.
  const std::string twelfth = "0.0833333333";

  struct Case {
    std::string name;
    int64_t id;
  };
  // The first case mixes signs within a rate. At 19% it has 12.5 × 85 less 10% = 956.25, a fully
  // discounted 0, then -40 and a free line, together 916.25. At 7% it has 59.97 - 15.50 = 44.47.
  // Each group stays positive although single lines don't.
  std::vector<Case> corpus = {
      {"three rates, discounts, negative and zero lines",
       invoice(de, {line("Konzept", "12.5", "85", "19", "", "10", "HUR"),
                    line("Druckvorlagen", "3", "19.99", "7", "", "", "C62"),
                    line("Fully discounted", "1", "250", "19", "", "100"),
                    line("Gutschrift", "-1", "40", "19"), line("Credit", "1", "-15.5", "7"),
                    line("Free", "1", "0", "19"),
                    line("Books", "2", "12.345678", "0", "Z", "", "KGM")})},
      {"many decimals and long non-Latin text",
       invoice(de, {line("Ωραίο σχέδιο & «λογότυπο» <v2> — 设计费 " + std::string(300, 'x'),
                         twelfth, "1234.5678", "19", "", "3.333", "MON")})},
      {"half-cent rounding on every line",
       invoice(de,
               [] {
                 std::vector<invoices::LineInput> ls;
                 // Each line's VAT is 0.50 × 7% = 0.035, exactly between two cents. Rounded line
                 // by line to 0.04 the forty lines give 1.60, but 7% of their sum of 20.00 is
                 // 1.40, so the file has to stay consistent despite the gap.
                 for (int i = 0; i < 40; ++i)
                   ls.push_back(line("Item " + std::to_string(i), "1", "0.50", "7"));
                 return ls;
               }())},
      {"reverse charge to an EU business",
       invoice(fr, {line("Beratung", "8", "120", "0", "AE", "", "HUR")},
               [](auto& in) { in.deliveryDate = "2026-12-18"; })},
      {"intra-community supply", invoice(fr, {line("Maschine", "1", "4800", "0", "K")},
                                         [](auto& in) { in.deliveryDate = "2026-12-20"; })},
      {"exempt line with its reason and a standard line",
       invoice(de, {line("Seminar", "1", "900", "0", "E"), line("Material", "1", "60", "19")},
               [](auto& in) {
                 // The reason is given per VAT category and applies to the Seminar line only. The
                 // AE, K and G cases give no reason of their own and must still come out without
                 // problems.
                 in.vatExemptions = {{"E", "VATEX-EU-132-1I", "Exempt: school education"}};
               })},
      {"export outside the EU", invoice(us, {line("Software", "1", "2000", "0", "G")})},
      {"a second currency with its VAT in euros",
       invoice(de, {line("Design", "10", "99.95", "19", "", "", "HUR")},
               [](auto& in) {
                 // The document is in USD while its VAT must also be stated in EUR, which takes
                 // both the tax currency and a rate. The period lies before the issue date and is
                 // there to get a billing period into the files.
                 in.currencyCode = "USD";
                 in.taxCurrencyCode = "EUR";
                 in.taxExchangeRate = "0.9132";
                 in.periodStart = "2026-12-01";
                 in.periodEnd = "2026-12-31";
               })},
  };
  // A part payment makes the amount still due differ from the total in one file of each format.
  auto paid = invoiceSvc.RecordPayment(corpus[0].id, {"2027-01-05", "100", "", "", ""});
  ASSERT_TRUE(paid) << paid.error().message;

  testing::TempDir out;
  for (auto format : kFormats) {
    // One checker process per format. The files are appended to these arguments below, so Python
    // starts four times and not once per invoice.
    std::vector<std::string> argv = {"/usr/bin/python3", kRules.string(), "--format",
                                     std::string(FormatWord(format)), "--schema"};
    for (const auto& c : corpus) {
      auto problems = messages(c.id, format);
      // Fatal, because Export refuses a document that isn't ready and there would be no file to
      // judge.
      ASSERT_TRUE(problems.empty()) << c.name << " as " << FormatWord(format) << ":\n"
                                    << fmt::format("{}", fmt::join(problems, "\n"));
      auto xml = svc.Export(c.id, std::string(FormatWord(format)));
      ASSERT_TRUE(xml) << xml.error().message;
      // Format and id together keep the names apart, as the same invoice is written once in each
      // format.
      auto path = out / fmt::format("{}-{}.xml", FormatWord(format), c.id);
      // Binary mode keeps the bytes as the service returned them. The stream is a temporary that
      // closes at the end of the statement, so the file is complete before the checker opens it.
      std::ofstream(path, std::ios::binary) << *xml;
      argv.push_back(path.string());
    }
    auto judged = testing::RunProcess(argv);
    EXPECT_EQ(judged.exitStatus, 0) << FormatWord(format) << ":\n" << judged.out << judged.err;
  }
}

TEST_F(EInvoiceServiceTest, VatIsReportedInTheNationalCurrencyWithTheRateTheInvoiceGives) {
  fillBusiness();  // a German business, whose VAT is owed in euros
  // Set against the business's country on purpose: if the default currency decided what VAT is
  // reported in, the USD invoice below would pass and the EUR one would ask for a rate.
  ASSERT_TRUE(settingsSvc.Set("REGIONAL_DEFAULT_CURRENCY", "USD"));
  auto de = customer(german());
  auto inEuros = invoice(de, {line("Design", "1", "100", "19")});
  auto inDollars =
      invoice(de, {line("Design", "1", "100", "19")}, [](auto& in) { in.currencyCode = "USD"; });
  // The rate multiplies the invoice currency: 19% of 100 is 19.00 USD, and 19.00 × 0.5 = 9.50 EUR.
  // A division would give 38.00, so the round rate also proves the direction.
  auto converted = invoice(de, {line("Design", "1", "100", "19")}, [](auto& in) {
    in.currencyCode = "USD";
    in.taxCurrencyCode = "EUR";
    in.taxExchangeRate = "0.5";
  });
  for (auto format : kFormats) {
    SCOPED_TRACE(FormatWord(format));
    auto plain = svc.Export(inEuros, std::string(FormatWord(format)));
    ASSERT_TRUE(plain) << plain.error().message;
    // An invoice already in euros needs no second VAT amount, and therefore names no tax currency.
    EXPECT_EQ(plain->find("TaxCurrencyCode"), std::string::npos);
    auto refused = messages(inDollars, format);
    // Exactly one problem, so the missing rate is shown to be the only thing wrong with this
    // invoice.
    ASSERT_EQ(refused.size(), 1u) << fmt::format("{}", fmt::join(refused, "\n"));
    EXPECT_EQ(refused[0],
              "invoice: The invoice is in USD but its VAT is reported in EUR, and there is no "
              "exchange rate to convert the VAT with. Enter the exchange rate on the invoice in "
              "the invoice editor.");
    auto xml = svc.Export(converted, std::string(FormatWord(format)));
    ASSERT_TRUE(xml) << xml.error().message;
    EXPECT_NE(xml->find(R"(currencyID="EUR">9.50<)"), std::string::npos) << *xml;
  }
}

// The expected amounts are taken from the stored invoice, not worked out again. The first line is
// 3 × 33.333 less 10% = 89.9991, which appears as 90.00 with two decimals.
TEST_F(EInvoiceServiceTest, TheFileCarriesTheStoredFiguresAndTheBankAccount) {
  fillBusiness();
  auto id = invoice(customer(german()), {line("Konzept", "3", "33.333", "19", "", "10"),
                                         line("Druck", "1", "10", "7")});
  auto detail = invoiceSvc.Get(id);
  ASSERT_TRUE(detail);
  auto xml = svc.Export(id, "xrechnung-ubl");
  ASSERT_TRUE(xml) << xml.error().message;
  // The bank account was entered in groups of four and must appear without its spaces.
  for (const auto& expected : {
           fmt::format(R"(<cbc:LineExtensionAmount currencyID="EUR">{}</cbc:LineExtensionAmount>)",
                       decimal::Parse(detail->lines[0].lineSubtotal)->StringFixed(2)),
           fmt::format(R"(<cbc:TaxInclusiveAmount currencyID="EUR">{}</cbc:TaxInclusiveAmount>)",
                       decimal::Parse(detail->invoice.total)->StringFixed(2)),
           std::string("DE89370400440532013000"),
           std::string("<cbc:BuyerReference>04011000-12345-03</cbc:BuyerReference>"),
       }) {
    EXPECT_NE(xml->find(expected), std::string::npos) << expected << "\n" << *xml;
  }
}

// The XML an invoice's PDF carries: only for Factur-X, only when ready.
TEST_F(EInvoiceServiceTest, APdfCarriesFacturXOnlyWhenThatIsTheFormatAndTheInvoiceIsReady) {
  fillBusiness();
  const auto cases = pdfCases();
  for (const PdfCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto id = invoice(c.customerId, {line("Work", "2", "150", "19"), line("Book", "1", "30", "7")});
    auto detail = invoiceSvc.Get(id);
    ASSERT_TRUE(detail) << detail.error().message;
    // A document that should carry no XML is no error here: the call succeeds with an empty
    // string, and the PDF is then made without an attachment.
    auto xml = svc.FacturXFor(*detail);
    ASSERT_TRUE(xml) << xml.error().message;
    EXPECT_EQ(!xml->empty(), c.carries);
    if (c.carries) {
      EXPECT_NE(xml->find("<rsm:CrossIndustryInvoice"), std::string::npos);
      EXPECT_NE(xml->find("urn:cen.eu:en16931:2017"), std::string::npos);
      // The embedded XML must be byte for byte what the user would get from exporting the same
      // invoice.
      EXPECT_EQ(*xml, *svc.Export(id, "facturx"));
    }
  }
  // The business default counts where the customer names none.
  ASSERT_TRUE(settingsSvc.Set("EINVOICE_DEFAULT_FORMAT", "facturx"));
  // The same customer's invoice carried nothing in the loop above, so the setting alone makes the
  // difference.
  auto id = invoice(cases[2].customerId, {line("Work", "1", "100", "19")});
  EXPECT_FALSE(svc.FacturXFor(*invoiceSvc.Get(id))->empty());
}

TEST_F(EInvoiceServiceTest, CreditNotesOfInvoicesInTheBooksPassTheSchemasAndTheRulesInEveryFormat) {
  if (!fs::exists(kShared / "xsd"))
    GTEST_SKIP() << "the official e-invoice schemas are not there (" << kShared.string() << ")";
  fillBusiness();
  auto de = customer(german());
  auto fr = customer(abroad("FR", "FR40303265045"));
  struct Case {
    std::string name;
    int64_t id;
  };
  // Each invoice is made first and its id passed straight on to creditNote. The empty list in the
  // first case credits every line; the {0} in the second credits only the exempt Seminar line, so
  // the 19% rate of the invoice must leave no trace in the totals.
  const std::vector<Case> corpus = {
      {"in full, two rates and discounts",
       creditNote(invoice(de, {line("Konzept", "12.5", "85", "19", "", "10", "HUR"),
                               line("Druckvorlagen", "3", "19.99", "7", "", "", "C62"),
                               line("Books", "2", "12.345678", "0", "Z", "", "KGM")}),
                  {}, "Storniert auf Wunsch des Kunden")},
      {"one line of an exempt and a standard line",
       creditNote(
           invoice(de, {line("Seminar", "1", "900", "0", "E"), line("Material", "1", "60", "19")},
                   [](auto& in) {
                     in.vatExemptions = {{"E", "VATEX-EU-132-1I", "Exempt: school"}};
                   }),
           {0})},
      {"reverse charge to an EU business",
       creditNote(invoice(fr, {line("Beratung", "8", "120", "0", "AE", "", "HUR")},
                          [](auto& in) { in.deliveryDate = "2026-12-18"; }))},
      {"a second currency with its VAT in euros",
       creditNote(invoice(de, {line("Design", "10", "99.95", "19", "", "", "HUR")},
                          [](auto& in) {
                            in.currencyCode = "USD";
                            in.taxCurrencyCode = "EUR";
                            in.taxExchangeRate = "0.9132";
                          }))},
  };
  testing::TempDir out;
  for (auto format : kFormats) {
    std::vector<std::string> argv = {"/usr/bin/python3", kRules.string(), "--format",
                                     std::string(FormatWord(format)), "--schema"};
    for (const auto& c : corpus) {
      SCOPED_TRACE(c.name + " as " + std::string(FormatWord(format)));
      auto checked = svc.CheckCreditNote(c.id, std::string(FormatWord(format)));
      ASSERT_TRUE(checked) << checked.error().message;
      EXPECT_EQ(checked->format, FormatWord(format));
      // Not fatal, so all problems of a credit note are listed before the export below stops the
      // test.
      for (const auto& p : checked->problems) ADD_FAILURE() << p.where << ": " << p.message;
      auto xml = svc.ExportCreditNote(c.id, std::string(FormatWord(format)));
      ASSERT_TRUE(xml) << xml.error().message;
      auto path = out / fmt::format("{}-credit-{}.xml", FormatWord(format), c.id);
      std::ofstream(path, std::ios::binary) << *xml;
      argv.push_back(path.string());
    }
    auto judged = testing::RunProcess(argv);
    EXPECT_EQ(judged.exitStatus, 0) << FormatWord(format) << ":\n" << judged.out << judged.err;
  }
}

TEST_F(EInvoiceServiceTest, ACreditNoteCarriesItsOwnFiguresAndNamesTheInvoiceItCorrects) {
  fillBusiness();
  // The order reference is set on the invoice only, so finding PO-4711 in the credit note shows
  // that it is taken over from there.
  auto invoiceId =
      invoice(customer(german()),
              {line("Konzept", "3", "33.333", "19", "", "10"), line("Druck", "1", "10", "7")},
              [](auto& in) { in.orderReference = "PO-4711"; });
  auto inv = invoiceSvc.Get(invoiceId);
  ASSERT_TRUE(inv);
  auto id = creditNote(invoiceId, {1}, "Druck entfällt");
  // Added afterwards because creditNote fills in only the notes. With both present, the test can
  // check that the reason comes before the notes.
  ASSERT_TRUE(database->Read([&](db::Conn& c) {
    return c.Exec("UPDATE credit_notes SET reason = 'Druck nicht geliefert' WHERE id = ?", id);
  }));
  // Figures of the credited line alone: 10.00 net and, with 7% VAT, 10.70 in total. Totals of the
  // whole invoice would not match.
  const std::string lineNet = decimal::Parse(inv->lines[1].lineSubtotal)->StringFixed(2);
  const std::string total =
      (*decimal::Parse(inv->lines[1].lineSubtotal) + *decimal::Parse(inv->lines[1].lineTax))
          .StringFixed(2);
  // The fragments are searched for as plain text, so one that spans several elements also fixes
  // their order and that nothing stands between them.
  struct Case {
    const char* format;
    std::vector<std::string> expected;
  } cases[] = {
      {"xrechnung-ubl",
       {"<CreditNote xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:CreditNote-2\"",
        "<cbc:ID>GS-1</cbc:ID>", "<cbc:IssueDate>2027-02-11</cbc:IssueDate>",
        "<cbc:CreditNoteTypeCode>381</cbc:CreditNoteTypeCode>",
        "<cbc:Note>Druck nicht geliefert</cbc:Note><cbc:Note>Druck entfällt</cbc:Note>",
        "<cac:BillingReference><cac:InvoiceDocumentReference><cbc:ID>" + inv->invoice.number +
            "</cbc:ID><cbc:IssueDate>2027-01-04</cbc:IssueDate>",
        "<cac:OrderReference><cbc:ID>PO-4711</cbc:ID>", "<cbc:PaymentID>GS-1</cbc:PaymentID>",
        "<cbc:Note>Credited against invoice " + inv->invoice.number + ".</cbc:Note>",
        "<cbc:CreditedQuantity unitCode=\"C62\">1</cbc:CreditedQuantity>",
        "<cbc:LineExtensionAmount currencyID=\"EUR\">" + lineNet + "</cbc:LineExtensionAmount>",
        "<cbc:PayableAmount currencyID=\"EUR\">" + total + "</cbc:PayableAmount>"}},
      {"xrechnung-cii",
       {"<ram:TypeCode>381</ram:TypeCode>", "<ram:ID>GS-1</ram:ID>",
        "<ram:IncludedNote><ram:Content>Druck nicht geliefert</ram:Content></ram:IncludedNote>"
        "<ram:IncludedNote><ram:Content>Druck entfällt</ram:Content></ram:IncludedNote>",
        "<ram:InvoiceReferencedDocument><ram:IssuerAssignedID>" + inv->invoice.number +
            "</ram:IssuerAssignedID><ram:FormattedIssueDateTime><qdt:DateTimeString "
            "format=\"102\">20270104</qdt:DateTimeString>",
        "<ram:DuePayableAmount>" + total + "</ram:DuePayableAmount>",
        "<ram:BuyerReference>04011000-12345-03</ram:BuyerReference>"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    auto xml = svc.ExportCreditNote(id, c.format);
    ASSERT_TRUE(xml) << xml.error().message;
    // Compared without the writer's indentation.
    std::string flat;
    for (size_t i = 0; i < xml->size(); ++i) {
      // Drops each line break with the spaces or tabs after it, so "<a>", a break, two spaces and
      // "<b>" become "<a><b>". Spaces elsewhere stay, which keeps texts such as "Druck nicht
      // geliefert" whole.
      if ((*xml)[i] == '\n') {
        while (i + 1 < xml->size() && ((*xml)[i + 1] == ' ' || (*xml)[i + 1] == '\t')) ++i;
        continue;
      }
      flat += (*xml)[i];
    }
    for (const auto& want : c.expected)
      EXPECT_NE(flat.find(want), std::string::npos) << want << "\n" << flat;
    EXPECT_EQ(flat.find("Konzept"), std::string::npos) << "only the credited line";
    // The bare word is searched for because it is part of the element names in both syntaxes.
    EXPECT_EQ(flat.find("DueDate"), std::string::npos) << "nothing is due from the buyer";
  }
}

TEST_F(EInvoiceServiceTest, ACreditNoteNotReadyIsRefusedInItsOwnWordsAndWithoutItsInvoiceAsked) {
  fillBusiness();
  auto in = german();
  // The one gap in an otherwise complete buyer, so the refusal must open with it.
  in.buyerReference = "";
  auto id = creditNote(invoice(customer(in), {line("Work", "1", "100", "19")}));
  auto refused = svc.ExportCreditNote(id, "xrechnung-cii");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ErrorKind::Invalid);
  EXPECT_TRUE(
      refused.error().message.starts_with("This credit note is not ready to send as XRechnung "
                                          "(CII): XRechnung needs a buyer reference"))
      << refused.error().message;
  // The database holds a single credit note, so this id can't exist. An unknown id must be told
  // apart from a credit note that isn't ready.
  auto missing = svc.CheckCreditNote(id + 100, "facturx");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, ErrorKind::NotFound);

  // Assembled from records that lost the corrected invoice's number.
  auto detail = database->Read([&](db::Conn& c) { return creditnotes::loadDetail(c, id); });
  ASSERT_TRUE(detail) << detail.error().message;
  auto corrected = invoiceSvc.Get(detail->creditNote.invoiceId);
  ASSERT_TRUE(corrected);
  settings::Values business;
  // Collected here because Assemble works on records passed to it and doesn't read the settings
  // itself. That allows the test to hand it records in a state the database doesn't hold.
  for (const auto& key : BusinessKeys()) business[key] = *settingsSvc.Get(key);
  auto buyer = *customerSvc.Get(detail->creditNote.customerId);
  // Compared as a whole below, so both the place and the full message have to match.
  const Problem unnamed{"invoice",
                        "The credit note doesn't name the invoice it corrects, and an e-invoice "
                        "credit note must carry that invoice's number. Make the credit note from "
                        "the invoice it corrects."};
  // The named round guards against a check that reports the problem for every credit note. Other
  // problems are allowed in both rounds.
  for (bool named : {true, false}) {
    SCOPED_TRACE(named ? "named" : "unnamed");
    auto credit = *detail;
    auto invoiceCopy = *corrected;
    // Cleared in both copies, as the number is held by the credit note's record and by the
    // invoice's. The loaded originals stay unchanged for the other round.
    if (!named) credit.creditNote.invoiceNumber = invoiceCopy.invoice.number = "";
    auto doc = Assemble(credit, invoiceCopy, buyer, business, Format::FacturX);
    ASSERT_TRUE(doc) << doc.error().message;
    auto problems = einvoice::Check(*doc);
    EXPECT_EQ(std::find(problems.begin(), problems.end(), unnamed) != problems.end(), !named);
  }
}

TEST_F(EInvoiceServiceTest, ACreditNotePdfCarriesFacturXOnlyWhenThatIsTheFormatAndItIsReady) {
  fillBusiness();
  const auto cases = pdfCases();
  for (const PdfCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The customer's preference decides for credit notes as it does for invoices, so the same
    // cases and expectations apply.
    auto id = creditNote(invoice(c.customerId, {line("Work", "2", "150", "19")}));
    auto detail = database->Read([&](db::Conn& conn) { return creditnotes::loadDetail(conn, id); });
    ASSERT_TRUE(detail) << detail.error().message;
    // Takes a loaded detail, not an id. As with invoices, an empty string means that the PDF
    // carries no XML.
    auto xml = svc.FacturXForCreditNote(*detail);
    ASSERT_TRUE(xml) << xml.error().message;
    EXPECT_EQ(!xml->empty(), c.carries);
    if (c.carries) {
      // Type code 381 marks a credit note, so an invoice's XML for the same lines would fail here.
      EXPECT_NE(xml->find("<ram:TypeCode>381</ram:TypeCode>"), std::string::npos) << *xml;
      EXPECT_EQ(*xml, *svc.ExportCreditNote(id, "facturx"));
    }
  }
  ASSERT_TRUE(settingsSvc.Set("EINVOICE_DEFAULT_FORMAT", "facturx"));
  auto id = creditNote(invoice(cases[2].customerId, {line("Work", "1", "100", "19")}));
  auto detail = database->Read([&](db::Conn& conn) { return creditnotes::loadDetail(conn, id); });
  ASSERT_TRUE(detail) << detail.error().message;
  EXPECT_FALSE(svc.FacturXForCreditNote(*detail)->empty()) << "the business default counts";
}

// The PDF the credit note service hands out, with the XML this service
// gives it, read back by the hybrid check: detached, rule-checked, PDF/A-
// checked and parsed by a second reader, against figures worked out by hand.
TEST_F(EInvoiceServiceTest, ACreditNotesFacturXPdfReadsBackAsTheCreditItIs) {
  if (!fs::exists(kShared / "xsd"))
    GTEST_SKIP() << "the official e-invoice schemas are not there (" << kShared.string() << ")";
  fillBusiness();
  auto in = german();
  in.einvoiceFormat = "facturx";
  // The 999 line stays on the invoice. If it slipped into the credit note, the line count and each
  // total below would be off.
  auto id = creditNote(
      invoice(customer(in), {line("Work", "2", "150", "19"), line("Book", "1", "30", "7"),
                             line("Not credited", "1", "999", "19")}),
      {0, 1});
  auto detail = database->Read([&](db::Conn& conn) { return creditnotes::loadDetail(conn, id); });
  ASSERT_TRUE(detail) << detail.error().message;
  // The renderer gets the XML through a callback, so it doesn't need to know the e-invoice
  // service. The callback holds svc by reference and is used only while the fixture lives.
  auto render = pdf::CreditNoteRenderer(
      settingsSvc, [&](const creditnotes::Detail& d) { return svc.FacturXForCreditNote(d); });
  auto bytes = render(*detail);
  ASSERT_TRUE(bytes) << bytes.error().message;

  testing::TempDir dir;
  std::ofstream(dir / "credit.pdf", std::ios::binary) << *bytes;
  // Fixed text, so an error in the service's arithmetic can't also shift the expectation. VAT is
  // 300 × 19% = 57 plus 30 × 7% = 2.10, together 59.10, and 330 + 59.10 = 389.10. The amounts are
  // positive although the document is a credit.
  std::ofstream(dir / "credit.expect.json") << R"({
    "number": "GS-1", "currency": "EUR", "issueDate": "2027-02-11",
    "buyerName": "Stadtwerke Kiel AG", "conformanceLevel": "EN 16931",
    "lineCount": 2, "lineNets": ["300", "30"],
    "lineTotal": "330", "taxBasisTotal": "330", "taxTotal": "59.10", "grandTotal": "389.10",
    "dueAmount": "389.10",
    "vatBreakdown": [{"category": "S", "rate": "19", "basis": "300", "tax": "57"},
                     {"category": "S", "rate": "7", "basis": "30", "tax": "2.10"}]})";
  auto checked = testing::RunProcess(
      {"/usr/bin/python3",
       (fs::path(LEDGORA_SOURCE_DIR) / "tests/pdf/facturx/hybrid_check.py").string(),
       (dir / "credit.pdf").string(), "--expect", (dir / "credit.expect.json").string()});
  EXPECT_EQ(checked.exitStatus, 0) << checked.out << checked.err;
}

}  // namespace
}  // namespace ledgora::einvoice
