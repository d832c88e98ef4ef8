/*
 * Renders customer statements to PDF and checks what a reader would see: the words, their
 * positions in millimetres, the page breaks, the fonts and the document title. Tests start from
 * context() and statement(), which describe a quiet period, then add lines and set matching totals
 * and running balances by hand where the figures matter. Many go through render(), which also runs
 * the PDF problem check, while others call RenderStatement directly to look at its result. Column
 * edges are worked out from the left margin and the column widths, so a change to the table layout
 * has to be repeated in those sums.
 */
#include "pdf/statement.h"

#include <cmath>
#include <sstream>

#include <gtest/gtest.h>

#include "pdf_tools.h"

namespace ledgora::pdf {
namespace {

using testing::PdfFile;
using testing::Word;

RenderContext context() {
  RenderContext ctx;
  ctx.company.name = "Northwind Studio Ltd";
  ctx.company.email = "billing@northwind.example";
  ctx.company.phone = "+44 20 7946 0000";
  ctx.company.website = "northwind.example";
  ctx.company.taxId = "GB123456789";
  ctx.company.address = "12 Harbour Road\nBristol BS1 4XX";
  ctx.accentHex = "#5b48cc";
  ctx.dateFormat = "YYYY-MM-DD";
  return ctx;
}

// Opening and closing balances are equal and no lines are set, so the unmodified fixture is the
// empty-period case. Tests that add lines with real movements must also change the totals and the
// closing balance.
statements::Statement statement() {
  statements::Statement st;
  st.customerName = "Acme Widgets GmbH";
  st.customerEmail = "accounts@acme.example";
  st.customerAddress = "Industriestrasse 7\n80331 Munich";
  st.currencyCode = "usd";
  st.fromDate = "2024-01-01";
  st.toDate = "2024-03-31";
  st.openingBalance = "1250";
  st.closingBalance = "1250";
  st.totalDebits = "0";
  st.totalCredits = "0";
  st.generatedAt = "2024-04-02T09:15:00Z";
  return st;
}

// Fills the debit side only; the credit field keeps its default. Amounts are decimal strings, not
// numbers, so "500" goes in and "500.00" is expected on the page.
statements::Line invoiceLine(std::string ref, std::string amount, std::string balance) {
  statements::Line l;
  l.date = "2024-02-01";
  l.reference = std::move(ref);
  l.description = "Invoice";
  l.direction = statements::kDebit;
  l.debit = std::move(amount);
  l.runningBalance = std::move(balance);
  return l;
}

// Starts from an invoice line with an empty debit, then overrides the description, the direction
// and the credit. Only the reference, balance and date carry over.
statements::Line paymentLine(std::string ref, std::string amount, std::string balance) {
  statements::Line l = invoiceLine(std::move(ref), "", std::move(balance));
  l.description = "Payment";
  l.direction = statements::kCredit;
  l.credit = std::move(amount);
  return l;
}

// Uses EXPECT rather than ASSERT because a function that returns a value cannot contain a fatal
// assertion. After a failed render it carries on with an empty string, so the checks that follow
// may fail as well.
PdfFile render(const statements::Statement& st, const RenderContext& ctx = context()) {
  auto out = RenderStatement(ctx, st);
  EXPECT_TRUE(out) << out.error().message;
  PdfFile pdf(out ? *out : std::string());
  EXPECT_EQ(pdf.CheckProblems(), "");
  return pdf;
}

bool has(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

TEST(StatementPdf, QuietPeriodShowsOpeningNoActivityAndClosingRows) {
  PdfFile pdf = render(statement());
  std::string text = pdf.Text();
  for (const char* want : {"STATEMENT",
                           "PERIOD 2024-01-01 -> 2024-03-31",
                           "ISSUED 2024-04-02",
                           "Northwind Studio Ltd",
                           "12 Harbour Road",
                           "billing@northwind.example",
                           "+44 20 7946 0000",
                           "STATEMENT FOR",
                           "Acme Widgets GmbH",
                           "80331 Munich",
                           "accounts@acme.example",
                           "SUMMARY",
                           "Opening balance",
                           "Total invoiced",
                           "Total paid",
                           "CLOSING BALANCE",
                           "USD 1,250.00",
                           "DATE",
                           "REFERENCE",
                           "DESCRIPTION",
                           "DEBIT",
                           "CREDIT",
                           "BALANCE",
                           "Opening balance (2024-01-01)",
                           "No invoices or payments in this period.",
                           "Closing balance",
                           "Page 1 / 1"})
    EXPECT_TRUE(has(text, want)) << want << "\n" << text;
  // Words are compared whole, so the e-mail address, which ends in the same domain, does not match
  // here.
  for (const Word& w : pdf.Words()) {
    if (w.text == "northwind.example") {
      EXPECT_GT(w.yMin, 270) << "the website shows only in the footer";
    }
  }
  // The context does set a tax ID, so its absence shows that the statement leaves it out on
  // purpose.
  EXPECT_FALSE(has(text, "GB123456789")) << "no tax ID";
  EXPECT_FALSE(has(text, "Note:"));
  EXPECT_EQ(pdf.Info("Title"), "Statement - Acme Widgets GmbH");
  // The margin and columns add up to 18+24+28+58+21+21+22 = 192, and 1 mm of cell padding puts
  // right-aligned text at 191.
  EXPECT_NEAR(pdf.Find("STATEMENT").xMax, 191, 0.4);
}

// The balances follow from the opening 1250: plus 500 gives 1750, minus 250.5 gives 1499.5.
TEST(StatementPdf, AmountsSitInTheirColumnsAndOnlyTheSummaryCarriesTheCode) {
  statements::Statement st = statement();
  st.lines = {invoiceLine("INV-0001", "500", "1750"), paymentLine("PAY-7", "250.5", "1499.5")};
  st.totalDebits = "500";
  st.totalCredits = "250.5";
  st.closingBalance = "1499.5";
  PdfFile pdf = render(st);
  // The right edges come to 148, 169 and 191 mm. The 1 mm taken off once is the cell padding, and
  // it carries through to the two later columns.
  const double debitRight = 18 + 24 + 28 + 58 + 21 - 1, creditRight = debitRight + 21,
               balanceRight = creditRight + 22;
  Word invoiceRow = pdf.Find("INV-0001"), paymentRow = pdf.Find("PAY-7");
  // Amounts such as 500.00 also occur in the summary, so a word counts only if its top lies within
  // 1 mm of the row's. Rows are 6 mm apart, so a neighbouring row cannot match. With no match the
  // result is an empty Word.
  auto onRow = [&](const std::string& text, const Word& row) {
    for (const Word& w : pdf.Words())
      if (w.text == text && std::abs(w.yMin - row.yMin) < 1) return w;
    return Word{};
  };
  EXPECT_NEAR(onRow("500.00", invoiceRow).xMax, debitRight, 0.4);
  EXPECT_NEAR(onRow("1,750.00", invoiceRow).xMax, balanceRight, 0.4);
  EXPECT_NEAR(onRow("250.50", paymentRow).xMax, creditRight, 0.4);
  EXPECT_NEAR(onRow("1,499.50", paymentRow).xMax, balanceRight, 0.4);
  std::string text = pdf.Text();
  EXPECT_TRUE(has(text, "USD 500.00")) << "total invoiced in the summary";
  EXPECT_TRUE(has(text, "USD 250.50"));
  EXPECT_TRUE(has(text, "USD 1,499.50"));
  // Each table amount is a word of its own, without the code.
  for (const Word& w : pdf.Words())
    if (w.text == "1,750.00") {
      // The debit column ends at 148 mm, so a left edge beyond 150 places the running balance
      // clear of it.
      EXPECT_GT(w.xMin, 150);
    }
  EXPECT_NEAR(paymentRow.yMin - invoiceRow.yMin, 6, 0.05);
  EXPECT_FALSE(has(text, "No invoices or payments"));
}

// The column follows the direction, not the kind of document: a credit note is built as a payment
// and a refund as an invoice. From 1250 the balance goes down 300 to 950, then up 120 to 1070.
TEST(StatementPdf, CreditNotesAndRefundsPrintWithTheirLabelsInTheirColumns) {
  statements::Statement st = statement();
  statements::Line credit = paymentLine("CN-0001", "300", "950");
  credit.description = "Credit note CN-0001 for INV-0001";
  statements::Line refund = invoiceLine("RF-1", "120", "1070");
  refund.description = "Refund for CN-0001 (bank)";
  st.lines = {credit, refund};
  st.totalDebits = "120";
  st.totalCredits = "300";
  st.closingBalance = "1070";
  PdfFile pdf = render(st);
  std::string text = pdf.Text();
  EXPECT_TRUE(has(text, "Credit note CN-0001 for INV-0001")) << text;
  EXPECT_TRUE(has(text, "Refund for CN-0001 (bank)")) << text;
  const double debitRight = 18 + 24 + 28 + 58 + 21 - 1, creditRight = debitRight + 21;
  auto onRow = [&](const std::string& word, const Word& row) {
    for (const Word& w : pdf.Words())
      if (w.text == word && std::abs(w.yMin - row.yMin) < 1) return w;
    return Word{};
  };
  // CN-0001 also stands in the description of both rows, so this depends on Find returning a word
  // from the credit note's own row; the refund row holds no 300.00.
  EXPECT_NEAR(onRow("300.00", pdf.Find("CN-0001")).xMax, creditRight, 0.4);
  EXPECT_NEAR(onRow("120.00", pdf.Find("RF-1")).xMax, debitRight, 0.4);
  EXPECT_TRUE(has(text, "USD 1,070.00"));
}

TEST(StatementPdf, LongReferencesAndDescriptionsAreCutToTheirColumns) {
  statements::Statement st = statement();
  statements::Line l = paymentLine("Bank transfer REF-2024-000123-XYZ", "10", "1240");
  l.description = "Payment received by bank transfer with a very long remittance note attached";
  st.lines = {l};
  PdfFile pdf = render(st);
  std::string text = pdf.Text();
  // Both markers are the very ends of their texts, so finding either one would mean that nothing
  // was cut.
  EXPECT_FALSE(has(text, "XYZ"));
  EXPECT_FALSE(has(text, "attached"));
  for (const Word& w : pdf.Words()) {
    // The length test comes first because size() - 3 would wrap around for shorter words. It also
    // skips dots standing alone as a word.
    if (w.text.size() > 3 && w.text.substr(w.text.size() - 3) == "...") {
      // The reference column runs from 42 to 70 mm, so a left edge below 70 identifies it. Its
      // text may reach 42+1+26 = 69 mm, and the description's 70+1+56 = 127 mm.
      double limit = w.xMin < 70 ? 18 + 24 + 1 + 26 : 18 + 24 + 28 + 1 + 56;
      EXPECT_LE(w.xMax, limit + 0.3) << w.text;
    }
  }
  // The description spells "bank" in lower case, so the capital can only come from the start of
  // the reference.
  EXPECT_TRUE(has(text, "Bank")) << text;
}

TEST(StatementPdf, OtherCurrencyInvoicesAddANoteWithTheirCount) {
  statements::Statement st = statement();
  st.otherCurrencyInvoices = 3;
  PdfFile pdf = render(st);
  EXPECT_TRUE(has(pdf.Text(), "Note: 3 invoice(s) in other currencies fall in this period and are"))
      << pdf.Text();
}

TEST(StatementPdf, EightyLinesRunOverThreePagesWithTheHeaderRepeated) {
  statements::Statement st = statement();
  // Even numbers become invoices and odd ones payments, 40 of each, and the balance swings between
  // 1260 and 1250.
  for (int i = 0; i < 80; ++i)
    st.lines.push_back(i % 2 ? paymentLine("PAY-" + std::to_string(i), "10", "1250")
                             : invoiceLine("INV-" + std::to_string(i), "10", "1260"));
  RenderContext ctx = context();
  ctx.company.paymentDetails = "IBAN GB00 TEST 0000 0000 0000 00";
  PdfFile pdf = render(st, ctx);
  // Fatal, because the checks below read the text of pages up to the third.
  ASSERT_EQ(pdf.Pages(), 3);
  for (int p = 1; p <= 3; ++p) {
    std::string page = pdf.PageText(p);
    EXPECT_TRUE(has(page, "REFERENCE")) << p;
    EXPECT_TRUE(has(page, "Page " + std::to_string(p) + " / 3")) << p;
  }
  int rows = 0;
  for (const Word& w : pdf.Words()) {
    // rfind with position 0 tests only the start of the word, which makes it a prefix check.
    if (w.text.rfind("INV-", 0) == 0 || w.text.rfind("PAY-", 0) == 0) {
      ++rows;
      EXPECT_LT(w.yMax, 267) << w.text << " on page " << w.page;
    }
  }
  EXPECT_EQ(rows, 80);
  // The summary label is in capitals, so "Closing" refers to the last row of the table, which must
  // follow the lines onto page 3.
  EXPECT_EQ(pdf.Find("Closing").page, 3);
  EXPECT_TRUE(has(pdf.PageText(3), "PAYMENT DETAILS"));
}

TEST(StatementPdf, CyrillicCustomerNameIsDrawnInTheEmbeddedFont) {
  statements::Statement st = statement();
  st.customerName = "Иван Петров";
  PdfFile pdf = render(st);
  EXPECT_TRUE(has(pdf.Text(), "Иван Петров"));
  // Embedded subsets carry a tag and a plus sign before the font name, so the plus shows that the
  // font is embedded and not merely referenced.
  EXPECT_TRUE(has(pdf.Fonts(), "+DejaVuSans"));
  EXPECT_EQ(pdf.Info("Title"), "Statement - Иван Петров");
}

TEST(StatementPdf, MissingStatementIsRefused) {
  // The cast gives the null a pointer type, which selects the call by pointer; the other tests
  // pass a reference.
  auto out = RenderStatement(context(), static_cast<const statements::Statement*>(nullptr));
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message, "nil statement");
}

// Taken with the core fonts referenced, as the plain form still writes them.
TEST(StatementPdf, FreeTextAddressesPrintExactlyAsBeforeStructuredFieldsExisted) {
  RenderContext ctx = context();
  ctx.archival = false;
  auto out = RenderStatement(ctx, statement());
  ASSERT_TRUE(out) << out.error().message;
  // Compares the layout with a stored file, so a deliberate change to the layout needs that file
  // updated too.
  testing::ExpectGolden(testing::LayoutLines(PdfFile(*out)), "free_text_address_statement.txt");
}

TEST(StatementPdf, StructuredAddressesPrintInPlaceOfTheFreeText) {
  RenderContext ctx = context();
  // A single structured field is enough: the city alone displaces the company's whole free-text
  // address, which context() still sets.
  ctx.company.addressCity = "Bristol";
  // The customer's structured address belongs to the context, while the free text it replaces sits
  // in the statement. The country is given as a code and printed as a name, FR becoming France.
  ctx.customerAddress.street = "Rue de Rivoli 2";
  ctx.customerAddress.country = "FR";
  auto out = RenderStatement(ctx, statement());
  ASSERT_TRUE(out) << out.error().message;
  std::string text = PdfFile(*out).Text();
  for (const char* want : {"Bristol", "Rue de Rivoli 2", "France"}) {
    EXPECT_NE(text.find(want), std::string::npos) << want;
  }
  for (const char* gone : {"12 Harbour Road", "Industriestrasse 7"}) {
    EXPECT_EQ(text.find(gone), std::string::npos) << gone;
  }
}

}  // namespace
}  // namespace ledgora::pdf
