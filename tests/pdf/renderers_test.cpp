/*
 * Checks that what is saved in the settings, customer and invoice tables reaches the finished
 * PDFs. The fixture wires real services to a test database and saves a company, branding, regional
 * formats and a customer; tests then change some of it, render through the services or the
 * renderer functions, and read the PDF back as text, links and colours. Renderers are created
 * before the settings are saved and later changes must still show, so settings have to be read at
 * render time.
 */
#include "pdf/renderers.h"

#include <gtest/gtest.h>

#include "customers/customers.h"
#include "pdf_tools.h"
#include "support/day_clock.h"
#include "support/db_fixture.h"
#include "support/process.h"

namespace ledgora::pdf {
namespace {

using testing::PdfFile;
using testing::Rgb;
using testing::Word;

bool has(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

// Saved settings, a customer and the services wired the way start-up wires
// them: the invoice and statement services get renderers that read the
// settings.
class PdfRenderers : public ledgora::testing::DbTest {
 protected:
  // The base set-up runs first because the services take the fixture's database. A failed ASSERT
  // here keeps the test body from running.
  void SetUp() override {
    DbTest::SetUp();
    settingsSvc.db = database;
    settingsSvc.clock = &dayClock;
    customersSvc.db = database;
    invoicesSvc.db = database;
    invoicesSvc.settings = &settingsSvc;
    invoicesSvc.renderer = InvoiceRenderer(settingsSvc);
    invoicesSvc.clock = &dayClock;
    statementsSvc.db = database;
    statementsSvc.renderer = StatementRenderer(settingsSvc);

    settings::CompanySettings company;
    company.name = "Northwind Studio Ltd";
    company.email = "billing@northwind.example";
    company.address = "12 Harbour Road\nBristol";
    company.paymentLinkUrl = "https://pay.example.com/northwind";
    ASSERT_TRUE(settingsSvc.SaveCompany(company));
    ASSERT_TRUE(settingsSvc.SaveBrand(settings::BrandSettings{"#0f766e", "small"}));
    // The regional currency is GBP while the customer's is EUR, so the printed total shows which
    // of the two a document used.
    ASSERT_TRUE(
        settingsSvc.SaveRegional(settings::RegionalSettings{"DD/MM/YYYY", "GBP", "1.234,56"}));
    ASSERT_TRUE(settingsSvc.Set("INVOICE_FOOTER_TEXT", "Registered in England 01234567"));

    customers::CreateInput c;
    c.name = "Acme Widgets GmbH";
    c.email = "accounts@acme.example";
    c.billingAddress = "Industriestrasse 7\nMunich";
    c.defaultCurrencyCode = "EUR";
    auto made = customersSvc.Create(c);
    ASSERT_TRUE(made) << made.error().message;
    customer = made->id;
  }

  // The first line is 2 * 1234.50 = 2469.00, or 2962.80 with 20% VAT, the "2.962,80" a test looks
  // for. The second is 119.88 less 10%, about 107.89, without tax.
  invoices::Detail createInvoice(std::string footerOverride = "") {
    invoices::CreateInput in;
    in.customerId = customer;
    in.issueDate = "2024-05-01";
    in.dueDate = "2024-05-31";
    // Lower case on purpose: the rendered invoice must say "TOTAL EUR".
    in.currencyCode = "eur";
    in.status = "sent";
    in.footerOverride = std::move(footerOverride);
    in.lines = {invoices::LineInput{"Brand workshop", "2", "1234.5", "", "VAT", "20"},
                invoices::LineInput{"Hosting", "12", "9.99", "10", "", "0"}};
    auto made = invoicesSvc.Create(in);
    // ASSERT macros need a void function, so this one records the failure and hands back an empty
    // Detail.
    EXPECT_TRUE(made) << made.error().message;
    return made ? *made : invoices::Detail{};
  }

  // Renders through the service and checks the file's structure on the way. After a failed render
  // the PdfFile holds no bytes, so the qpdf check is expected to report that as well.
  PdfFile invoicePdf(int64_t id) {
    auto bytes = invoicesSvc.RenderPDF(id);
    EXPECT_TRUE(bytes) << bytes.error().message;
    PdfFile pdf(bytes ? *bytes : std::string());
    EXPECT_EQ(pdf.CheckProblems(), "");
    return pdf;
  }

  settings::Service settingsSvc;
  customers::Service customersSvc;
  // A fixed day makes dates predictable; the preview test expects it printed as 01/05/2024.
  ledgora::testing::DayClock dayClock{[] { return std::string("2024-05-01"); }};
  invoices::Service invoicesSvc;
  statements::Service statementsSvc;
  int64_t customer = 0;
};

TEST_F(PdfRenderers, SavedInvoicesRenderWithTheSavedBrandingAndRegionalFormats) {
  invoices::Detail d = createInvoice();
  PdfFile pdf = invoicePdf(d.invoice.id);
  std::string text = pdf.Text();
  for (const std::string& want :
       {d.invoice.number, std::string("Northwind Studio Ltd"), std::string("Acme Widgets GmbH"),
        std::string("Industriestrasse 7"), std::string("01/05/2024"), std::string("31/05/2024"),
        std::string("1.234,50"), std::string("2.962,80"), std::string("TOTAL EUR"),
        std::string("VAT 20%"), std::string("Registered in England 01234567"),
        std::string("https://pay.example.com/northwind")})
    EXPECT_TRUE(has(text, want)) << want << "\n" << text;
  // Comparing the whole list also catches an extra or repeated link.
  EXPECT_EQ(pdf.LinkUris(), std::vector<std::string>{"https://pay.example.com/northwind"});
  Word pay = pdf.Find("Pay");
  // Samples a strip from 19 to 22 mm across, at the height of the word "Pay", for the button's
  // fill. Rgb{15, 118, 110} is the saved #0f766e, with a tolerance of 2 instead of the usual 12.
  EXPECT_TRUE(pdf.HasColor(1, 19, pay.yMin, 22, pay.yMax, Rgb{15, 118, 110}, 2))
      << "the saved accent";
}

// A database restored from elsewhere, or written before links were checked,
// may hold any text as the link.
TEST_F(PdfRenderers, OnlyWebLinksFromTheDatabaseBecomeAPayNowButton) {
  invoices::Detail d = createInvoice();
  auto storeLink = [&](const std::string& link) {
    // Updates the row by SQL instead of SaveCompany, so the text gets into the table without
    // passing through the settings service.
    auto done = database->Read([&](db::Conn& c) {
      return c.Exec("UPDATE settings SET value = ? WHERE key = 'COMPANY_PAYMENT_LINK_URL'", link);
    });
    // Leaves just the lambda on failure; the calling test goes on with the link stored before.
    ASSERT_TRUE(done) << done.error().message;
  };
  for (const char* link : {"file:///home/ann/run.sh", " javascript:alert(document.title) ",
                           "ftp://pay.example.com/acme"}) {
    SCOPED_TRACE(link);
    storeLink(link);
    PdfFile pdf = invoicePdf(d.invoice.id);
    EXPECT_TRUE(pdf.LinkUris().empty());
    std::string text = pdf.Text();
    EXPECT_FALSE(has(text, "Pay Now")) << text;
    EXPECT_FALSE(has(text, "Pay this invoice online")) << text;
    // The address must not appear as plain text either, not merely lose its link.
    EXPECT_FALSE(has(text, "run.sh") || has(text, "javascript") || has(text, "ftp:")) << text;
  }
  // The spaces around a web link are trimmed, while its query string must survive unchanged.
  storeLink(" https://pay.example.com/northwind?i=1 ");
  PdfFile pdf = invoicePdf(d.invoice.id);
  EXPECT_EQ(pdf.LinkUris(), std::vector<std::string>{"https://pay.example.com/northwind?i=1"});
  EXPECT_TRUE(has(pdf.Text(), "Pay Now"));
}

TEST_F(PdfRenderers, FooterIsTheInvoiceOverrideThenTheSettingThenTheCompanyLine) {
  invoices::Detail own = createInvoice("Special terms: 30 days net");
  std::string text = invoicePdf(own.invoice.id).Text();
  EXPECT_TRUE(has(text, "Special terms: 30 days net")) << text;
  // The setting still holds this text, so its absence shows that the invoice's own footer replaces
  // it and is not added to it.
  EXPECT_FALSE(has(text, "Registered in England"));

  // With neither an override nor a setting, the footer is made from the company's name and email.
  ASSERT_TRUE(settingsSvc.Set("INVOICE_FOOTER_TEXT", ""));
  invoices::Detail plain = createInvoice();
  text = invoicePdf(plain.invoice.id).Text();
  EXPECT_TRUE(has(text, "Northwind Studio Ltd · billing@northwind.example")) << text;
}

TEST_F(PdfRenderers, StatementsRenderThroughTheStatementService) {
  invoices::Detail d = createInvoice();
  // The payment falls inside the statement period, so its amount has to be listed as "500,00" next
  // to the invoice number.
  auto paid = invoicesSvc.RecordPayment(d.invoice.id,
                                        invoices::PaymentInput{"2024-05-10", "500", "", "", ""});
  ASSERT_TRUE(paid) << paid.error().message;
  auto bytes = statementsSvc.RenderPDF(statements::Filter{customer, "2024-05-01", "2024-05-31"});
  ASSERT_TRUE(bytes) << bytes.error().message;
  PdfFile pdf(*bytes);
  EXPECT_EQ(pdf.CheckProblems(), "");
  std::string text = pdf.Text();
  for (const char* want : {"STATEMENT", "PERIOD 01/05/2024 -> 31/05/2024", "Acme Widgets GmbH",
                           "500,00", "Registered in England 01234567", "CLOSING BALANCE"})
    EXPECT_TRUE(has(text, want)) << want << "\n" << text;
  EXPECT_TRUE(has(text, d.invoice.number)) << text;
  // The company does have a payment link saved, so an empty list means the statement leaves it
  // out.
  EXPECT_TRUE(pdf.LinkUris().empty()) << "statements have no pay-now button";
}

TEST_F(PdfRenderers, SavedStructuredAddressesPrintOnInvoicesAndStatements) {
  // Created before the structured addresses are saved, yet the render below must print the new
  // ones.
  invoices::Detail d = createInvoice();
  // A copy of the saved company, still holding the old free-text address. The structured fields
  // must win over it, not join it.
  auto company = *settingsSvc.GetCompany();
  company.addressStreet = "1 Quay Street";
  company.addressCity = "Bristol";
  // Stored as a lower-case code and printed as a name: "gb" becomes "United Kingdom", and "de"
  // below becomes "Germany".
  company.addressCountry = "gb";
  ASSERT_TRUE(settingsSvc.SaveCompany(company));
  customers::CreateInput c;
  c.name = "Acme Widgets GmbH";
  c.billingAddress = "Industriestrasse 7\nMunich";
  c.addressStreet = "Leopoldstraße 9";
  c.addressPostcode = "80802";
  c.addressCity = "München";
  c.addressCountry = "de";
  c.defaultCurrencyCode = "EUR";
  ASSERT_TRUE(customersSvc.Update(customer, c));

  auto statement =
      statementsSvc.RenderPDF(statements::Filter{customer, "2024-05-01", "2024-05-31"});
  ASSERT_TRUE(statement) << statement.error().message;
  // Both documents go through the same checks; the list holds their text by value, so the
  // temporary PdfFile objects may go away first.
  for (const std::string& text : {invoicePdf(d.invoice.id).Text(), PdfFile(*statement).Text()}) {
    for (const char* want : {"1 Quay Street", "Bristol", "United Kingdom", "Leopoldstraße 9",
                             "80802 München", "Germany"})
      EXPECT_TRUE(has(text, want)) << want << "\n" << text;
    for (const char* gone : {"12 Harbour Road", "Industriestrasse 7"})
      EXPECT_FALSE(has(text, gone)) << gone << "\n" << text;
  }
}

TEST_F(PdfRenderers, PreviewUsesTheUnsavedBrandingAndTheRegionalCurrency) {
  // Just the name is filled in for the company, so saved details that leaked into the preview
  // would show up as "Northwind" or as a payment link.
  BrandPreview preview;
  preview.company.name = "Unsaved Name Co";
  preview.accentColor = "#c02020";
  preview.logoSize = "large";
  auto bytes = RenderPreviewWithSettings(settingsSvc, preview);
  ASSERT_TRUE(bytes) << bytes.error().message;
  PdfFile pdf(*bytes);
  EXPECT_EQ(pdf.CheckProblems(), "");
  std::string text = pdf.Text();
  EXPECT_TRUE(has(text, "Unsaved Name Co")) << text;
  EXPECT_FALSE(has(text, "Northwind")) << "the saved company is not shown";
  // The currency comes from the regional settings, since no customer is involved here.
  EXPECT_TRUE(has(text, "TOTAL GBP")) << text;
  EXPECT_TRUE(has(text, "1.600,50")) << text;
  EXPECT_TRUE(has(text, "Registered in England 01234567")) << text;
  EXPECT_TRUE(has(text, "01/05/2024")) << "dated by the program's clock\n" << text;
  EXPECT_TRUE(pdf.LinkUris().empty()) << "the preview's company has no payment link";
  Word total = pdf.Find("1.600,50");
  // Looks for the unsaved accent inside the box of the total; #c02020 is Rgb{192, 32, 32}. The
  // default tolerance of 12 applies.
  EXPECT_TRUE(pdf.HasColor(1, total.xMin, total.yMin, total.xMax, total.yMax, Rgb{192, 32, 32}));
}

TEST_F(PdfRenderers, ContextBuilderCopiesTheSettingsAndTheFooter) {
  auto ctx = BuildRenderContext(settingsSvc, "footer text");
  ASSERT_TRUE(ctx) << ctx.error().message;
  EXPECT_EQ(ctx->company.name, "Northwind Studio Ltd");
  EXPECT_EQ(ctx->accentHex, "#0f766e");
  EXPECT_EQ(ctx->logoSize, "small");
  EXPECT_EQ(ctx->dateFormat, "DD/MM/YYYY");
  EXPECT_EQ(ctx->numberFormat, "1.234,56");
  EXPECT_EQ(ctx->footerOverride, "footer text");
  EXPECT_TRUE(ctx->paymentCode) << "the payment code is on until turned off";
  // Changes one field of the loaded configuration and saves it whole, so the other numbering
  // settings keep their values.
  auto numbering = *settingsSvc.GetInvoiceNumberConfig();
  numbering.paymentCode = false;
  ASSERT_TRUE(settingsSvc.SaveInvoiceNumberConfig(numbering));
  EXPECT_FALSE(BuildRenderContext(settingsSvc, "")->paymentCode) << "saved off on the Invoices tab";
  numbering.paymentCode = true;
  ASSERT_TRUE(settingsSvc.SaveInvoiceNumberConfig(numbering));
  EXPECT_TRUE(BuildRenderContext(settingsSvc, "")->paymentCode) << "saved on again";
  // Writing the key directly must act on the same flag as the saved configuration does.
  ASSERT_TRUE(settingsSvc.Set("INVOICE_EPC_QR", "false"));
  EXPECT_FALSE(BuildRenderContext(settingsSvc, "")->paymentCode) << "set by key";

  // The invoice has to exist before the database is closed. Closing comes last because no later
  // step could read the settings.
  invoices::Detail d = createInvoice();
  database->Close();
  auto failed = RenderInvoiceWithSettings(settingsSvc, d);
  EXPECT_FALSE(failed) << "a settings read error is returned";
}

// The credit note service holds only the renderer: footer, formats, the
// customer's saved address and the Factur-X hand-off all come through it.
TEST_F(PdfRenderers, CreditNotesRenderWithTheSavedSettingsTheirOwnFooterAndTheirFacturX) {
  customers::CreateInput c;
  c.name = "Acme Widgets GmbH";
  c.billingAddress = "Industriestrasse 7\nMunich";
  c.addressStreet = "Leopoldstraße 9";
  c.addressCity = "München";
  c.addressCountry = "de";
  ASSERT_TRUE(customersSvc.Update(customer, c));
  // Filled by hand and not stored. It carries a customer id and name but no address, so
  // "Leopoldstraße 9" in the output has to be looked up from the saved customer.
  creditnotes::Detail d;
  d.creditNote.number = "CN-0003";
  d.creditNote.customerId = customer;
  d.creditNote.customerName = "Acme Widgets GmbH";
  d.creditNote.invoiceNumber = "INV-0009";
  d.creditNote.invoiceIssueDate = "2024-04-02";
  d.creditNote.issueDate = "2024-05-01";
  d.creditNote.currencyCode = "EUR";
  d.creditNote.subtotal = "1234.5";
  d.creditNote.taxTotal = "0";
  d.creditNote.total = "1234.5";

  // Collects the number of each credit note the XML source is asked for, to be checked after the
  // loop.
  std::vector<std::string> asked;
  // A bare root element is enough, as the test checks that the attachment exists and not what it
  // contains.
  const std::string xml =
      "<rsm:CrossIndustryInvoice "
      "xmlns:rsm=\"urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100\"/>";
  // The callback holds references to asked and xml, so both must outlive the renderer.
  auto renderer = CreditNoteRenderer(settingsSvc, [&](const creditnotes::Detail& cn) {
    asked.push_back(cn.creditNote.number);
    return Result<std::string>(xml);
  });
  struct Case {
    // An absent override and an empty one both fall back to the saved footer.
    std::optional<std::string> footerOverride;
    const char* footer;
  } cases[] = {{std::nullopt, "Registered in England 01234567"},
               {"", "Registered in England 01234567"},
               {"Refunded by bank transfer", "Refunded by bank transfer"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.footer);
    d.creditNote.footerOverride = k.footerOverride;
    auto bytes = renderer(d);
    ASSERT_TRUE(bytes) << bytes.error().message;
    PdfFile pdf(*bytes);
    EXPECT_EQ(pdf.CheckProblems(), "");
    std::string text = pdf.Text();
    for (const char* want : {"CREDIT NOTE", "Corrects invoice INV-0009 of 02/04/2024", "01/05/2024",
                             "1.234,50", "TOTAL CREDIT EUR", "Leopoldstraße 9", k.footer})
      EXPECT_TRUE(has(text, want)) << want << "\n" << text;
    EXPECT_FALSE(has(text, "Industriestrasse 7")) << text;
    // Lists the embedded files, which the page text would not reveal.
    auto attached = ledgora::testing::RunProcess({"/usr/bin/pdfdetach", "-list", pdf.path()});
    EXPECT_TRUE(has(attached.out, "factur-x.xml")) << attached.out;
  }
  // Three renders must ask the source three times, once per render, with nothing kept from the
  // render before.
  EXPECT_EQ(asked, std::vector<std::string>(3, "CN-0003"));

  // An error from the source must stop the render and come back with its message unchanged; a PDF
  // without its XML is not an acceptable substitute.
  auto refused = CreditNoteRenderer(settingsSvc, [](const creditnotes::Detail&) {
    return Result<std::string>(Fail("the books are closed"));
  })(d);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "the books are closed");
  // Leaving the source out is different from a source that fails: the document is still rendered.
  EXPECT_TRUE(CreditNoteRenderer(settingsSvc)(d)) << "no source: a plain archival PDF";
}

}  // namespace
}  // namespace ledgora::pdf
