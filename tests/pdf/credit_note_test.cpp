#include "pdf/credit_note.h"

#include <sstream>

#include <gtest/gtest.h>

#include "pdf/invoice.h"
#include "pdf_tools.h"
#include "support/process.h"

namespace ledgora::pdf {
namespace {

using testing::PdfFile;
using testing::Word;

bool has(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

// A business set up to take payment every way an invoice offers: none of
// it may appear on a credit note.
RenderContext context(std::string dateFormat = "DD/MM/YYYY") {
  RenderContext ctx;
  ctx.company.name = "Northwind Studio Ltd";
  ctx.company.email = "billing@northwind.example";
  ctx.company.address = "12 Harbour Road\nBristol BS1 4XX";
  ctx.company.taxId = "GB123456789";
  ctx.company.paymentLinkUrl = "https://pay.example.com/northwind";
  ctx.company.paymentDetails = "IBAN DE89 3704 0044 0532 0130 00";
  ctx.company.bankIban = "DE89370400440532013000";
  ctx.accentHex = "#0f766e";
  ctx.dateFormat = std::move(dateFormat);
  ctx.numberFormat = "1,234.56";
  ctx.logoSize = "small";
  ctx.footerOverride = "Registered in England 01234567";
  return ctx;
}

// A stored line of either document, which share these fields.
template <class Line = creditnotes::Line>
Line line(std::string description, std::string quantity, std::string price, std::string total) {
  Line l;
  l.description = std::move(description);
  l.quantity = std::move(quantity);
  l.unitPrice = std::move(price);
  l.discountPercent = "0";
  l.taxLabel = "VAT";
  l.taxRatePercent = "20";
  l.lineTotal = std::move(total);
  return l;
}

creditnotes::Detail detail() {
  creditnotes::Detail d;
  creditnotes::CreditNote& cn = d.creditNote;
  cn.number = "CN-0007";
  cn.status = "issued";
  cn.invoiceNumber = "INV-0001";
  cn.invoiceIssueDate = "2027-01-04";
  cn.customerName = "Acme Widgets GmbH";
  cn.customerEmail = "accounts@acme.example";
  cn.customerBillingAddress = "Industriestrasse 7\n80331 Munich";
  cn.issueDate = "2027-02-11";
  cn.currencyCode = "EUR";
  cn.subtotal = "1250";
  cn.taxTotal = "250";
  cn.total = "1500";
  cn.amountRefunded = "0";
  cn.reason = "Two workshop days were cancelled";
  cn.notes = "Set against your next invoice.";
  d.lines = {line("Workshop day", "2", "500", "1200.00"), line("Travel", "1", "250", "300.00")};
  return d;
}

// The rows of a pdffonts table whose "emb" column is not "yes".
std::string notEmbedded(const std::string& table) {
  std::istringstream rows(table);
  std::string header, rule, row, out;
  std::getline(rows, header);
  std::getline(rows, rule);
  const size_t emb = header.find(" emb ") + 1;
  if (emb == 0) return "no emb column in\n" + table;
  while (std::getline(rows, row))
    if (row.compare(emb, 3, "yes") != 0) out += row + "\n";
  return out;
}

PdfFile render(const creditnotes::Detail& d, const RenderContext& ctx = context(),
               std::string_view xml = {}) {
  auto out = RenderCreditNote(ctx, d, xml);
  EXPECT_TRUE(out) << out.error().message;
  PdfFile pdf(out ? *out : std::string());
  EXPECT_EQ(pdf.CheckProblems(), "");
  return pdf;
}

TEST(CreditNotePdf, SaysItIsACreditForTheInvoiceItCorrectsWithPositiveFigures) {
  PdfFile pdf = render(detail());
  std::string text = pdf.Text();
  for (const char* want : {"CREDIT NOTE", "CN-0007", "Northwind Studio Ltd", "Acme Widgets GmbH",
                           "ISSUED", "11/02/2027", "Corrects invoice INV-0001 of 04/01/2027",
                           "REASON", "Two workshop days were cancelled", "Workshop day", "1,200.00",
                           "300.00", "1,250.00", "250.00", "TOTAL CREDIT EUR", "1,500.00",
                           "Set against your next invoice.", "Registered in England 01234567"})
    EXPECT_TRUE(has(text, want)) << want << "\n" << text;
  EXPECT_FALSE(has(text, "-1")) << "figures are positive\n" << text;
  EXPECT_EQ(pdf.Info("Title"), "Credit note CN-0007");
}

TEST(CreditNotePdf, AsksForNoPaymentWhereAnInvoiceWould) {
  RenderContext ctx = context();
  // The same business's invoice shows each of these, so their absence on
  // the credit note is the layout's doing.
  invoices::Detail inv;
  inv.invoice.number = "INV-0001";
  inv.invoice.status = "sent";
  inv.invoice.currencyCode = "EUR";
  inv.invoice.total = inv.invoice.balance = inv.invoice.subtotal = "10";
  inv.invoice.taxTotal = inv.invoice.amountPaid = "0";
  auto invoice = RenderInvoice(ctx, inv);
  ASSERT_TRUE(invoice) << invoice.error().message;
  PdfFile invoicePdf(*invoice);
  PdfFile pdf = render(detail(), ctx);
  for (const char* gone :
       {"Pay Now", "Pay this invoice online", "Scan to pay", "PAYMENT DETAILS", "DUE"}) {
    EXPECT_TRUE(has(invoicePdf.Text(), gone)) << gone;
    EXPECT_FALSE(has(pdf.Text(), gone)) << gone << "\n" << pdf.Text();
  }
  EXPECT_FALSE(invoicePdf.LinkUris().empty());
  EXPECT_TRUE(pdf.LinkUris().empty());
  EXPECT_TRUE(pdf.Images().empty());
}

TEST(CreditNotePdf, TheCorrectedInvoicesDateFollowsTheDateFormat) {
  struct Case {
    const char* format;
    const char* sentence;
  } cases[] = {
      {"DD/MM/YYYY", "Corrects invoice INV-0001 of 04/01/2027"},
      {"MM/DD/YYYY", "Corrects invoice INV-0001 of 01/04/2027"},
      {"YYYY-MM-DD", "Corrects invoice INV-0001 of 2027-01-04"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_TRUE(has(render(detail(), context(c.format)).Text(), c.sentence));
  }
}

TEST(CreditNotePdf, TheCorrectionStandsInTheDatesColumnAndTheReasonOnlyWhenGiven) {
  PdfFile pdf = render(detail());
  Word dates = pdf.Find("DATES"), corrects = pdf.Find("Corrects"), bill = pdf.Find("BILL");
  ASSERT_NE(corrects.page, 0) << pdf.Text();
  EXPECT_GE(corrects.xMin, kRightColumnX);
  EXPECT_GT(corrects.yMin, dates.yMax);
  EXPECT_GT(pdf.Find("REASON").yMin, bill.yMax);
  EXPECT_LT(pdf.Find("REASON").yMax, pdf.Find("DESCRIPTION").yMin);

  for (const std::optional<std::string>& reason :
       {std::optional<std::string>(), std::optional<std::string>("  ")}) {
    creditnotes::Detail d = detail();
    d.creditNote.reason = reason;
    std::string text = render(d).Text();
    EXPECT_FALSE(has(text, "REASON")) << text;
    EXPECT_TRUE(has(text, "TOTAL CREDIT EUR"));
  }
}

TEST(CreditNotePdf, ALongCorrectedInvoiceNumberWrapsInsideTheDatesColumn) {
  creditnotes::Detail d = detail();
  d.creditNote.invoiceNumber = "INV-2027-NORTHWIND-STUDIO-BRISTOL-000000000001";
  PdfFile pdf = render(d);
  for (const Word& w : pdf.Words())
    if (has(w.text, "NORTHWIND") || w.text == "Corrects") EXPECT_GE(w.xMin, kRightColumnX - 0.1);
  EXPECT_TRUE(has(pdf.Text(), "INV-2027-NORTHWIND-STUDIO-BRISTOL-000000000001"));
}

TEST(CreditNotePdf, IsArchivalWithEmbeddedFontsAndCarriesItsFacturXWhenGiven) {
  const std::string xml =
      "<?xml version=\"1.0\"?><rsm:CrossIndustryInvoice "
      "xmlns:rsm=\"urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100\"/>";
  struct Case {
    std::string_view xml;
    std::vector<std::string> args;
  } cases[] = {{{}, {}}, {xml, {"--facturx"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "plain" : "hybrid");
    PdfFile pdf = render(detail(), context(), c.xml);
    EXPECT_EQ(notEmbedded(pdf.Fonts()), "");
    std::vector<std::string> argv = {"/usr/bin/python3", LEDGORA_PDFA_CHECK};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    argv.push_back(pdf.path().string());
    auto check = testing::RunProcess(argv);
    EXPECT_EQ(check.exitStatus, 0) << check.out << check.err;
    auto attached = testing::RunProcess({"/usr/bin/pdfdetach", "-list", pdf.path().string()});
    EXPECT_EQ(has(attached.out, "factur-x.xml"), !c.xml.empty()) << attached.out;
  }
}

// The same customer and lines on an invoice and on a credit note stand in
// the same places: one layout family, not a look-alike.
TEST(CreditNotePdf, SharesTheInvoicesPlacesForTheBusinessTheCustomerTheLinesAndTheFooter) {
  creditnotes::Detail cn = detail();
  cn.creditNote.reason.reset();
  invoices::Detail inv;
  inv.invoice.number = "INV-0001";
  inv.invoice.status = "sent";
  inv.invoice.customerName = cn.creditNote.customerName;
  inv.invoice.customerEmail = cn.creditNote.customerEmail;
  inv.invoice.customerBillingAddress = cn.creditNote.customerBillingAddress;
  inv.invoice.issueDate = "2027-01-04";
  inv.invoice.dueDate = "2027-01-18";
  inv.invoice.currencyCode = "EUR";
  inv.invoice.subtotal = cn.creditNote.subtotal;
  inv.invoice.taxTotal = cn.creditNote.taxTotal;
  inv.invoice.total = inv.invoice.balance = cn.creditNote.total;
  inv.invoice.amountPaid = "0";
  inv.invoice.notes = cn.creditNote.notes;
  for (const auto& l : cn.lines)
    inv.lines.push_back(line<invoices::Line>(l.description, l.quantity, l.unitPrice, l.lineTotal));
  RenderContext ctx = context();
  ctx.company.paymentLinkUrl.clear();
  ctx.company.paymentDetails.clear();
  ctx.company.bankIban.clear();
  auto invoiceBytes = RenderInvoice(ctx, inv);
  ASSERT_TRUE(invoiceBytes) << invoiceBytes.error().message;
  PdfFile invoice(*invoiceBytes);
  PdfFile credit = render(cn, ctx);
  for (const char* word :
       {"Northwind", "Harbour", "BILL", "Acme", "Industriestrasse", "accounts@acme.example",
        "DATES", "DESCRIPTION", "QTY", "DISC", "Workshop", "Travel", "1,200.00", "Subtotal",
        "1,250.00", "NOTES", "Set", "Registered"}) {
    SCOPED_TRACE(word);
    Word a = invoice.Find(word), b = credit.Find(word);
    ASSERT_NE(a.page, 0);
    ASSERT_NE(b.page, 0);
    EXPECT_NEAR(a.xMin, b.xMin, 0.05);
    EXPECT_NEAR(a.yMin, b.yMin, 0.05);
  }
  EXPECT_NEAR(invoice.Find("INVOICE").xMax, credit.Find("NOTE").xMax, 0.3) << "flush right";
}

}  // namespace
}  // namespace ledgora::pdf
