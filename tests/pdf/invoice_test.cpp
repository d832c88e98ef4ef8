/*
 * Renders whole invoices through RenderInvoice and reads the finished PDF back, checking its
 * words, positions, colours, fonts and links. The fixtures context, line and detail supply a
 * complete invoice that a test alters in one or two places before passing it to render, which also
 * expects the document to have no structural problems. Positions are in millimetres from the top
 * left, so yMin and yMax grow down the page. Many numbers encode the layout: columns start at 18,
 * a description line is 4.4 high and row text has to end above 267.
 */
#include "pdf/invoice.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <tuple>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "dates/dates.h"
#include "pdf_tools.h"

namespace ledgora::pdf {
namespace {

using testing::PdfFile;
using testing::Rgb;
using testing::Word;

// Leaves archival at its default; the tests that want the plain form switch it off themselves.
RenderContext context() {
  RenderContext ctx;
  ctx.company.name = "Northwind Studio Ltd";
  ctx.company.email = "billing@northwind.example";
  ctx.company.phone = "+44 20 7946 0000";
  ctx.company.website = "northwind.example";
  ctx.company.address = "12 Harbour Road\nBristol BS1 4XX";
  ctx.company.taxId = "GB123456789";
  ctx.accentHex = "#0f766e";
  ctx.dateFormat = "DD/MM/YYYY";
  ctx.numberFormat = "1,234.56";
  ctx.logoSize = "small";
  return ctx;
}

// The total is a stored string and not worked out here. The default agrees with the other figures:
// 2 × 50.00 without discount is 100.00.
invoices::Line line(std::string description, std::string total = "100.00") {
  invoices::Line l;
  l.description = std::move(description);
  l.quantity = "2";
  l.unitPrice = "50.00";
  l.discountPercent = "0";
  l.taxLabel = "VAT";
  l.taxRatePercent = "20";
  l.lineTotal = std::move(total);
  return l;
}

// The totals are fixed and do not follow the number of lines: 1000 + 200 = 1200 even with none.
// They stand on the page as stored, so tests can vary the rows without touching them. There are no
// payments, which keeps the payment rows off the invoice.
invoices::Detail detail(int lines = 2) {
  invoices::Detail d;
  invoices::Invoice& inv = d.invoice;
  inv.number = "INV-0042";
  inv.status = "sent";
  inv.customerName = "Acme Widgets GmbH";
  inv.customerEmail = "accounts@acme.example";
  inv.customerBillingAddress = "Industriestrasse 7\n80331 Munich";
  inv.issueDate = "2024-05-01";
  inv.dueDate = "2024-05-15";
  inv.currencyCode = "EUR";
  inv.subtotal = "1000";
  inv.taxTotal = "200";
  inv.total = "1200";
  inv.amountPaid = "0";
  inv.balance = "1200";
  for (int i = 0; i < lines; ++i)
    d.lines.push_back(line("Consulting day " + std::to_string(i + 1)));
  return d;
}

// EXPECT is used because the function returns a value. If rendering fails, an empty string goes to
// PdfFile and the failure is already on record. The default context is built afresh for each call.
PdfFile render(const invoices::Detail& d, const RenderContext& ctx = context()) {
  auto out = RenderInvoice(ctx, d);
  EXPECT_TRUE(out) << out.error().message;
  PdfFile pdf(out ? *out : std::string());
  EXPECT_EQ(pdf.CheckProblems(), "");
  return pdf;
}

bool has(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

// Skips the two heading lines of the font listing and returns one string per font.
std::vector<std::string> fontRows(const PdfFile& pdf) {
  std::istringstream in(pdf.Fonts());
  std::vector<std::string> rows;
  std::string row;
  for (int i = 0; std::getline(in, row); ++i)
    if (i >= 2) rows.push_back(row);
  return rows;
}

// The accented words matter: café and Zürich fit Latin-1, so they must not pull in a DejaVu font
// beside the Liberation faces.
TEST(InvoicePdf, LatinInvoiceShowsEverySectionInTheCoreFontFacesOnly) {
  invoices::Detail d = detail();
  d.invoice.notes = "Please quote the invoice number.";
  d.lines[1].description = "Site visit (café, Zürich)";
  RenderContext ctx = context();
  ctx.company.paymentDetails = "IBAN GB00 TEST 0000 0000 0000 00";
  ctx.company.paymentLinkUrl = "https://pay.example.com/i/42";
  PdfFile pdf = render(d, ctx);
  std::string text = pdf.Text();
  for (const char* want :
       {"INVOICE",
        "INV-0042",
        "SENT",
        "Northwind Studio Ltd",
        "12 Harbour Road",
        "Bristol BS1 4XX",
        "billing@northwind.example",
        "+44 20 7946 0000",
        "northwind.example",
        "Tax ID GB123456789",
        "BILL TO",
        "Acme Widgets GmbH",
        "Industriestrasse 7",
        "80331 Munich",
        "accounts@acme.example",
        "DATES",
        "01/05/2024",
        "15/05/2024",
        "DESCRIPTION",
        "UNIT PRICE",
        "DISC %",
        "Consulting day 1",
        "Site visit (café, Zürich)",
        "VAT 20%",
        "100.00",
        "Subtotal",
        "1,000.00",
        "TOTAL EUR",
        "1,200.00",
        "NOTES",
        "Please quote the invoice number.",
        "Pay Now",
        "Pay this invoice online:",
        "https://pay.example.com/i/42",
        "PAYMENT DETAILS",
        "IBAN GB00 TEST 0000 0000 0000 00",
        "Page 1 / 1",
        "Northwind Studio Ltd · billing@northwind.example · +44 20 7946 0000 · northwind.example"})
    EXPECT_TRUE(has(text, want)) << want << "\n" << text;
  // The search respects case, so neither a PAID pill nor the Pay Now button could be taken for
  // this row.
  EXPECT_FALSE(has(text, "Paid")) << "no payment rows without payments";
  EXPECT_FALSE(has(text, "Balance Due"));

  for (const std::string& row : fontRows(pdf)) {
    EXPECT_TRUE(has(row, "+LiberationSans") || has(row, "+LiberationMono")) << row;
    EXPECT_TRUE(has(row, " yes yes ")) << "embedded: " << row;
  }
  EXPECT_EQ(pdf.Info("Title"), "Invoice INV-0042");
  EXPECT_EQ(pdf.Info("Creator"), "Ledgora");

  // The header's columns to the millimetre.
  EXPECT_NEAR(pdf.Find("INVOICE").xMax, 191, 0.4);
  EXPECT_NEAR(pdf.Find("INV-0042").xMax, 191, 0.4);
  // Text stands 1 mm inside its column: the left one starts at 18, so its words start at 19.
  // Right-aligned text likewise ends at 191.
  EXPECT_NEAR(pdf.Find("Northwind").xMin, 19, 0.4);
  EXPECT_NEAR(pdf.Find("ISSUED").xMin, 106, 0.4);
  EXPECT_NEAR(pdf.Find("01/05/2024").xMax, 191, 0.4);
  EXPECT_NEAR(pdf.Find("TOTAL").xMax, 191, 0.4) << "the TOTAL header is the last column";
}

// The whole document is not switched to the fallback font. One CID font is embedded for the name,
// and the remaining texts keep their Liberation faces with WinAnsi encoding.
TEST(InvoicePdf, AGreekOrCyrillicCustomerEmbedsOneSubsetFontBesideTheCoreFonts) {
  for (const char* name : {"Αθηνά Παπαδοπούλου", "ООО «Ромашка»"}) {
    invoices::Detail d = detail();
    d.invoice.customerName = name;
    PdfFile pdf = render(d);
    EXPECT_TRUE(has(pdf.Text(), name)) << pdf.Text();
    int embedded = 0, core = 0;
    for (const std::string& row : fontRows(pdf)) {
      if (has(row, "CID TrueType")) {
        ++embedded;
        EXPECT_TRUE(has(row, "+DejaVuSans")) << row;
        EXPECT_TRUE(has(row, "yes yes yes")) << row;
      } else {
        ++core;
        EXPECT_TRUE(has(row, "+Liberation")) << row;
        EXPECT_TRUE(has(row, "TrueType          WinAnsi")) << row;
      }
    }
    EXPECT_EQ(embedded, 1) << name;
    EXPECT_GE(core, 3) << "Latin texts stay in the core font faces";
  }
}

// Statuses are recognised whatever their case, as the PAID row shows. The colour is measured on
// the rendered page, within 2 steps per channel.
TEST(InvoicePdf, StatusPillShowsTheStatusInCapitalsInItsColours) {
  struct Case {
    const char* status;
    const char* label;
    Rgb fill;
  };
  const Case cases[] = {
      {"draft", "DRAFT", {248, 250, 252}},     {"sent", "SENT", {240, 238, 255}},
      {"PAID", "PAID", {220, 252, 231}},       {"void", "VOID", {241, 245, 249}},
      {"overdue", "OVERDUE", {254, 226, 226}},
  };
  for (const Case& c : cases) {
    invoices::Detail d = detail();
    d.invoice.status = c.status;
    PdfFile pdf = render(d);
    Word pill = pdf.Find(c.label);
    // A word that was not found has page 0, so this stops the test before positions of a missing
    // word are compared.
    ASSERT_EQ(pill.page, 1) << c.status;
    EXPECT_LT(pill.xMax, 190.5) << "the text sits inside a pill ending at the margin";
    EXPECT_GT(pill.xMax, 189) << c.status;
    // Samples at x = 191.4, right of the text, which ends before 190.5, and at half its height, so
    // the pixel shows the fill and not a letter.
    Rgb px = pdf.PixelAt(1, 191.4, (pill.yMin + pill.yMax) / 2, 300);
    EXPECT_NEAR(px.r, c.fill.r, 2) << c.status;
    EXPECT_NEAR(px.g, c.fill.g, 2) << c.status;
    EXPECT_NEAR(px.b, c.fill.b, 2) << c.status;
  }
  invoices::Detail none = detail();
  none.invoice.status = "";
  PdfFile pdf = render(none);
  Word number = pdf.Find("INV-0042");
  // The spot where a pill would be, 3.5 mm under the number. White there adds up to 3 × 255 = 765.
  Rgb below = pdf.PixelAt(1, 191.4, number.yMax + 3.5, 300);
  EXPECT_EQ(below.r + below.g + below.b, 3 * 255) << "no pill";
}

// The link carries spaces around it on purpose: the annotation has to hold the trimmed address. An
// empty status still gets a button, since just paid and void, in whatever case, suppress it.
TEST(InvoicePdf, PayNowButtonLinksToThePaymentPageUnlessPaidOrVoid) {
  RenderContext ctx = context();
  ctx.company.paymentLinkUrl = "  https://pay.example.com/i/42?ref=INV-0042  ";
  for (const char* status : {"sent", "draft", "overdue", ""}) {
    invoices::Detail d = detail();
    d.invoice.status = status;
    PdfFile pdf = render(d, ctx);
    EXPECT_EQ(pdf.LinkUris(), std::vector<std::string>{"https://pay.example.com/i/42?ref=INV-0042"})
        << status;
    Word button = pdf.Find("Pay");
    ASSERT_EQ(button.page, 1);
    // Looks at a narrow strip from 19 to 22 mm at the height of the word, where the button's fill
    // shows around the letters.
    EXPECT_TRUE(pdf.HasColor(1, 19, button.yMin, 22, button.yMax, Rgb{15, 118, 110}, 2))
        << "the button is filled with the accent";
  }
  for (const char* status : {"paid", "PAID", "void", "Void"}) {
    invoices::Detail d = detail();
    d.invoice.status = status;
    PdfFile pdf = render(d, ctx);
    EXPECT_TRUE(pdf.LinkUris().empty()) << status;
    EXPECT_FALSE(has(pdf.Text(), "Pay Now")) << status;
  }
  // A link of nothing but spaces counts as no link.
  ctx.company.paymentLinkUrl = "   ";
  PdfFile noLink = render(detail(), ctx);
  EXPECT_TRUE(noLink.LinkUris().empty());
  EXPECT_FALSE(has(noLink.Text(), "Pay Now"));
}

// Exactly one amount is meant to stand out. Without payments it is the total; once there are some,
// the total turns to plain ink and the balance takes the accent.
TEST(InvoicePdf, TotalIsAccentedUntilAPaymentThenTheBalanceDueIs) {
  const Rgb accent{15, 118, 110}, ink{15, 23, 42};
  // Finds the amount by its text and returns its box, inside which the colours are then searched.
  auto amountBox = [](const PdfFile& pdf, const std::string& text) {
    Word w = pdf.Find(text);
    EXPECT_EQ(w.page, 1) << text;
    return w;
  };
  PdfFile unpaid = render(detail());
  Word total = amountBox(unpaid, "1,200.00");
  EXPECT_TRUE(unpaid.HasColor(1, total.xMin, total.yMin, total.xMax, total.yMax, accent));
  EXPECT_FALSE(unpaid.HasColor(1, total.xMin, total.yMin, total.xMax, total.yMax, ink));

  invoices::Detail d = detail();
  d.payments.push_back(invoices::Payment{});
  d.invoice.amountPaid = "200";
  // Not the 1000 that 1200 − 200 would give: 1,000.50 differs from the subtotal's 1,000.00, so the
  // search can hit nothing but the balance.
  d.invoice.balance = "1000.5";
  PdfFile paid = render(d);
  std::string text = paid.Text();
  EXPECT_TRUE(has(text, "Paid")) << text;
  EXPECT_TRUE(has(text, "Balance Due")) << text;
  total = amountBox(paid, "1,200.00");
  // Checking that one colour is present and the other absent shows that the total changed colour,
  // not merely that some dark pixel lies in the box.
  EXPECT_TRUE(paid.HasColor(1, total.xMin, total.yMin, total.xMax, total.yMax, ink));
  EXPECT_FALSE(paid.HasColor(1, total.xMin, total.yMin, total.xMax, total.yMax, accent));
  Word balance = amountBox(paid, "1,000.50");
  EXPECT_TRUE(paid.HasColor(1, balance.xMin, balance.yMin, balance.xMax, balance.yMax, accent));
}

// Compares the tops of the first words of neighbouring rows, so a difference is the height of the
// upper row. One line needs 4.4 mm and is raised to the 6.5 minimum; five lines need 5 × 4.4 = 22,
// which is well above it.
TEST(InvoicePdf, RowsAreAsTallAsTheirWrappedDescriptionButAtLeastSixAndAHalfMillimetres) {
  invoices::Detail d = detail(0);
  d.lines.push_back(line("First row"));
  d.lines.push_back(
      line("Second row: a description long enough to wrap onto exactly five lines of the eighty "
           "millimetre description column, which takes a good deal of text at nine points in "
           "Helvetica, so here it keeps going with more words about the work delivered on site"));
  d.lines.push_back(line("Third row"));
  d.lines.push_back(line("Fourth row"));
  PdfFile pdf = render(d);
  Word first = pdf.Find("First"), second = pdf.Find("Second"), third = pdf.Find("Third"),
       fourth = pdf.Find("Fourth");
  EXPECT_NEAR(second.yMin - first.yMin, 6.5, 0.05);
  EXPECT_NEAR(third.yMin - second.yMin, 22, 0.05) << "five lines of 4.4 mm";
  EXPECT_NEAR(fourth.yMin - third.yMin, 6.5, 0.05);
}

// Every fourth description is long enough to wrap, so page breaks have to cope with rows of
// different heights.
TEST(InvoicePdf, LongInvoicesBreakBetweenRowsAndRepeatTheTableHeader) {
  invoices::Detail d = detail(60);
  for (size_t i = 0; i < d.lines.size(); i += 4)
    d.lines[i].description =
        "Quarterly maintenance of the ventilation system including filters "
        "and the full inspection report";
  PdfFile pdf = render(d);
  ASSERT_EQ(pdf.Pages(), 3);
  for (int p = 1; p <= 3; ++p) {
    std::string page = pdf.PageText(p);
    EXPECT_TRUE(has(page, "DESCRIPTION")) << p;
    EXPECT_TRUE(has(page, "UNIT PRICE")) << p;
    EXPECT_TRUE(has(page, "Page " + std::to_string(p) + " / 3")) << page;
  }
  for (const Word& w : pdf.Words()) {
    // The first two words open a row, and inspection comes near the end of the long text, so both
    // the top and the tail of a wrapped row are held above the line.
    if (w.text == "Consulting" || w.text == "Quarterly" || w.text == "inspection") {
      EXPECT_LT(w.yMax, 267) << "row text stays above the break line on page " << w.page;
    }
  }
  int rows = 0;
  // Adds one for each word that opens a row: 45 short rows and 15 long ones make 60. A row lost or
  // repeated at a page break would change the sum.
  for (const Word& w : pdf.Words()) rows += w.text == "Consulting" || w.text == "Quarterly";
  EXPECT_EQ(rows, 60) << "every row is drawn once";
}

// Such a row cannot be moved whole to a fresh page, so it has to be split between its lines. The
// rows before and after it show that it starts and ends in the right place.
TEST(InvoicePdf, ADescriptionTallerThanAPageGoesOnOverTheNextPagesWithNothingLost) {
  // Even the smallest case is too tall for one page: 60 × 4.4 = 264 mm against the 249 used below.
  for (int count : {60, 70, 300}) {
    invoices::Detail d = detail(0);
    d.lines.push_back(line("Opening row"));
    std::string tall;
    for (int i = 1; i <= count; ++i)
      tall += "Item" + std::to_string(1000 + i) + " of the long row\n";
    d.lines.push_back(line(tall, "4321.00"));
    d.lines.push_back(line("Closing row"));
    PdfFile pdf = render(d);
    std::vector<Word> items;
    // Bottom edge of the table header on each page that has one, so that continued lines can be
    // checked against the header of their own page.
    std::map<int, double> headerBottom;
    for (const Word& w : pdf.Words()) {
      if (w.text.rfind("Item", 0) == 0) items.push_back(w);
      if (w.text == "DESCRIPTION") headerBottom[w.page] = w.yMax;
    }
    // Puts the words in reading order, page first and then top to bottom, so that position i can
    // be matched with item number 1001 + i.
    std::sort(items.begin(), items.end(), [](const Word& a, const Word& b) {
      return a.page != b.page ? a.page < b.page : a.yMin < b.yMin;
    });
    // Fatal because the loop indexes items up to count and front and back are read afterwards.
    ASSERT_EQ(items.size(), size_t(count)) << count << " lines, each drawn once";
    for (int i = 0; i < count; ++i) {
      const Word& w = items[size_t(i)];
      EXPECT_EQ(w.text, "Item" + std::to_string(1001 + i)) << "in order down the pages";
      EXPECT_LT(w.yMax, 267) << w.text << " stays above the footer on page " << w.page;
      // Has to come before the lookup below: operator[] on a page without a header would insert 0,
      // and the position check would then pass for no reason.
      ASSERT_TRUE(headerBottom.count(w.page)) << "table header on page " << w.page;
      EXPECT_GT(w.yMin, headerBottom[w.page]) << w.text << " is under the table header";
    }
    Word opening = pdf.Find("Opening"), total = pdf.Find("4,321.00");
    EXPECT_EQ(items.front().page, 1);
    // The opening row has the minimum height, so the tall row begins directly beneath it and is
    // not pushed to a new page first.
    EXPECT_NEAR(items.front().yMin - opening.yMin, 6.5, 0.05) << "starts where it stands";
    EXPECT_EQ(total.page, 1);
    EXPECT_NEAR(total.yMin, items.front().yMin, 0.6) << "figures stand on the first line";
    int lastPage = items.back().page;
    // A lower bound on the pages needed: 60 lines give ceil(264 / 249) = 2, and 300 lines give
    // ceil(1320 / 249) = 6.
    EXPECT_GE(lastPage, std::ceil(count * 4.4 / 249));
    Word closing = pdf.Find("Closing");
    // Either the closing row begins on a later page or it lies lower on the page where the tall
    // row ended.
    EXPECT_TRUE(closing.page > lastPage ||
                (closing.page == lastPage && closing.yMin > items.back().yMax))
        << "the next row follows the last line";
    EXPECT_TRUE(has(pdf.Text(), "Item" + std::to_string(1000 + count) + " of the long row"));
  }
}

// Searches for a line count at which the last row leaves room for the short notes but not for the
// reserved block. The notes and totals must then both be on the next page.
TEST(InvoicePdf, NotesAndTotalsMoveTogetherAndReserveFortyOneMillimetres) {
  bool sawReservation = false;
  // Stops at the first count that shows the move. The flag makes the test fail if no count in the
  // range does, instead of passing without having checked anything.
  for (int n = 18; n <= 30 && !sawReservation; ++n) {
    invoices::Detail d = detail(n);
    d.invoice.notes = "One line of notes.";
    PdfFile pdf = render(d);
    Word subtotal = pdf.Find("Subtotal"), notes = pdf.Find("NOTES");
    ASSERT_NE(subtotal.page, 0);
    EXPECT_EQ(subtotal.page, notes.page) << n;
    EXPECT_NEAR(subtotal.yMin, pdf.Find("One", subtotal.page).yMin, 8) << n;
    // The number that ends "Consulting day n" marks the last row.
    Word last = pdf.Find(std::to_string(n));
    if (subtotal.page > last.page) {
      // Moved although the notes themselves (8 mm title + 4.5 mm line, after
      // a 6 mm gap) would have fitted below the last row.
      EXPECT_GT(267 - (last.yMax + 2), 6 + 8 + 4.5) << n;
      sawReservation = true;
    }
  }
  EXPECT_TRUE(sawReservation);
}

// Seventy clauses exceed a page, so the notes have to split while the totals stay in one piece
// beside their beginning. Two lines leave the block on the first page, and 24 try it with a table
// that takes up much more of the page.
TEST(InvoicePdf, NotesLongerThanAPageRunOnWhileTheTotalsStayBesideTheLinesEnd) {
  for (int lines : {2, 24}) {
    SCOPED_TRACE(lines);
    invoices::Detail d = detail(lines);
    std::string notes;
    for (int i = 1; i <= 70; ++i) notes += "Clause" + std::to_string(100 + i) + " of the terms.\n";
    d.invoice.notes = notes;
    d.payments.push_back(invoices::Payment{});
    d.invoice.amountPaid = "200";
    d.invoice.balance = "1000";
    PdfFile pdf = render(d);
    // Keeps the last match, which is the word that opens the final row. If there were none, page
    // would stay 0 and the check below would stop the test.
    Word last;
    for (const Word& w : pdf.Words())
      if (w.text == "Consulting") last = w;
    Word subtotal = pdf.Find("Subtotal"), balance = pdf.Find("Balance"),
         heading = pdf.Find("NOTES"), first = pdf.Find("Clause101"), end = pdf.Find("Clause170");
    ASSERT_NE(last.page, 0);
    EXPECT_EQ(subtotal.page, heading.page);
    EXPECT_EQ(balance.page, subtotal.page);
    EXPECT_EQ(first.page, subtotal.page);
    EXPECT_NEAR(subtotal.yMin, heading.yMin, 1.5) << "side by side";
    EXPECT_GT(end.page, subtotal.page) << "the notes run on";
    // With just two lines there is plenty of space, so the block must follow within 12 mm and must
    // not move to a new page because the notes are long.
    if (lines == 2) {
      EXPECT_EQ(subtotal.page, last.page) << "right after the lines";
      EXPECT_LT(subtotal.yMin - last.yMax, 12);
    }
    // Pages that carry only the rest of the notes must not repeat the totals.
    for (int p = subtotal.page + 1; p <= pdf.Pages(); ++p)
      EXPECT_FALSE(has(pdf.PageText(p), "Subtotal")) << pdf.PageText(p);
  }
}

// A long label is shortened with dots so that the rate after it stays readable, and 7.50 is shown
// as 7.5. With an empty label the rate stands alone.
TEST(InvoicePdf, TaxColumnCutsLongLabelsAndShowsABareRateWithoutOne) {
  invoices::Detail d = detail(0);
  invoices::Line longLabel = line("Printed matter");
  longLabel.taxLabel = "Reduced rate for printed matter";
  longLabel.taxRatePercent = "7.50";
  invoices::Line noLabel = line("Hosting");
  noLabel.taxLabel = "";
  noLabel.taxRatePercent = "10";
  d.lines = {longLabel, noLabel};
  PdfFile pdf = render(d);
  std::string text = pdf.Text();
  EXPECT_TRUE(has(text, "... 7.5%")) << text;
  EXPECT_TRUE(has(text, "Reduced")) << text;
  Word bare = pdf.Find("10%");
  ASSERT_EQ(bare.page, 1);
  // The sum of the widths up to the tax column gives its right edge, 170 mm; right-aligned text
  // ends 1 mm before it, at 169.
  EXPECT_NEAR(bare.xMax, 18 + 80 + 14 + 24 + 14 + 20 - 1, 0.4);
  EXPECT_FALSE(has(text, "VAT"));
}

// Covers quantity, unit price, line total and invoice totals, since the format has to reach each
// of them. The unit price keeps its four decimals, while the amounts have two.
TEST(InvoicePdf, NumberFormatAppliesToEveryFigure) {
  RenderContext ctx = context();
  ctx.numberFormat = "1.234,56";
  invoices::Detail d = detail(1);
  d.lines[0].quantity = "2.5";
  d.lines[0].unitPrice = "1234.5678";
  d.lines[0].lineTotal = "3086.42";
  PdfFile pdf = render(d, ctx);
  std::string text = pdf.Text();
  for (const char* want : {"2,5", "1.234,5678", "3.086,42", "1.200,00", "VAT 20%"})
    EXPECT_TRUE(has(text, want)) << want << "\n" << text;
}

// First checks the sample's data, then renders it with a brand name and currency that come from
// the caller, as they would for settings not yet saved.
TEST(InvoicePdf, SampleInvoiceIsTheFixedPreviewDocument) {
  // An empty currency falls back to USD. The due date is 14 days after the given day: 20 February
  // plus 14 is 5 March, because 2024 has a 29 February.
  invoices::Detail sample = previewInvoice("", "2024-02-20");
  EXPECT_EQ(sample.invoice.number, "SAMPLE");
  EXPECT_EQ(sample.invoice.currencyCode, "USD");
  EXPECT_EQ(sample.invoice.dueDate, "2024-03-05");
  EXPECT_EQ(sample.invoice.status, "");
  ASSERT_EQ(sample.lines.size(), 2u);
  // A date that cannot be parsed is passed on unchanged as the due date instead of failing.
  EXPECT_EQ(previewInvoice("eur", "not a date").invoice.dueDate, "not a date");

  RenderContext ctx = context();
  ctx.company.name = "Unsaved Brand Co";
  auto bytes = RenderPreview(ctx, "GBP", "2031-07-09");
  ASSERT_TRUE(bytes) << bytes.error().message;
  PdfFile pdf(*bytes);
  EXPECT_EQ(pdf.CheckProblems(), "");
  std::string text = pdf.Text();
  // The figures belong together: 1,455.00 plus 10% tax of 145.50 makes 1,600.50.
  for (const char* want : {"SAMPLE", "Unsaved Brand Co", "Sample Customer Ltd", "1 Example Street",
                           "Sample City", "Website design", "Monthly hosting", "1,200.00", "85.00",
                           "10%", "1,455.00", "145.50", "TOTAL GBP", "1,600.50"})
    EXPECT_TRUE(has(text, want)) << want << "\n" << text;
  EXPECT_TRUE(has(text, ctx.FormatDate("2031-07-09"))) << "issued on the day it was asked for";
  // The sample's status is empty, so no pill may appear.
  for (const char* status : {"DRAFT", "SENT", "PAID"}) EXPECT_FALSE(has(text, status));
}

// The stored layout was taken with the core fonts referenced, which the
// plain form still writes; the archival form keeps it (next test).
TEST(InvoicePdf, FreeTextAddressesPrintExactlyAsBeforeStructuredFieldsExisted) {
  invoices::Detail d = detail();
  // Outer spaces, a blank line and a carriage return are put in so that the comparison also covers
  // the cleaning of free text.
  d.invoice.customerBillingAddress = "  Industriestrasse 7  \n\n80331 Munich\r\n";
  RenderContext ctx = context();
  ctx.archival = false;
  testing::ExpectGolden(testing::LayoutLines(render(d, ctx)), "free_text_address_invoice.txt");
}

// Embedding the free fonts in place of the core fonts moves no word: each
// starts and ends where it did, on the same page, and the lines break
// alike. Only a word's top and bottom follow the embedded font's ascent
// and descent.
TEST(InvoicePdf, ArchivalInvoiceKeepsEveryWordWhereThePlainOneHasIt) {
  invoices::Detail d = detail();
  // Unbroken runs of 40 and 300 letters force breaks inside a word, and the symbols between them
  // reach beyond plain ASCII, where two fonts' widths are most likely to differ.
  d.invoice.notes = std::string(40, 'x') + " Wörter über Zürich, ±5 µm · 7÷2 ¯ — " +
                    std::string(300, 'w') + " (Größe ½) € 1.234,50";
  for (int i = 0; i < 40; ++i) {
    // Copies the first two lines in turn. The standard lets push_back take an element of the
    // vector itself, even when the vector has to grow.
    d.lines.push_back(d.lines[i % 2]);
    d.lines.back().description = "Consulting, day " + std::to_string(i) + " «Überstunden»";
  }
  RenderContext plain = context(), archival = context();
  plain.archival = false;
  // Writes each word as page, left edge, right edge and text, to a tenth of a millimetre. Heights
  // are left out because they may differ. The strings are sorted, so the order in which words were
  // drawn plays no part.
  auto words = [&](const RenderContext& ctx) {
    std::vector<std::string> out;
    for (const auto& w : render(d, ctx).Words())
      out.push_back(fmt::format("{} {:.1f} {:.1f} {}", w.page, w.xMin, w.xMax, w.text));
    std::sort(out.begin(), out.end());
    return out;
  };
  std::vector<std::string> before = words(plain), after = words(archival);
  // Guards against two empty lists comparing equal.
  ASSERT_GT(before.size(), 200u);
  EXPECT_EQ(after, before);
  // Line by line: the same words share a baseline in both, give or take
  // the fonts' different descents.
  PdfFile a = render(d, plain), b = render(d, archival);
  auto pa = a.Words(), pb = b.Words();
  ASSERT_EQ(pa.size(), pb.size());
  // Sorts both lists by the same key, so that index i means the same word in each. The baseline
  // comes last, to separate equal words that start at the same x on one page.
  auto byPlace = [](auto& v) {
    std::sort(v.begin(), v.end(), [](const auto& x, const auto& y) {
      return std::tie(x.page, x.xMin, x.text, x.yMax) < std::tie(y.page, y.xMin, y.text, y.yMax);
    });
  };
  byPlace(pa);
  byPlace(pb);
  // The bottoms may differ by up to 0.6 mm, far less than a 4.4 mm line, so a word that slipped to
  // another line would be caught.
  for (size_t i = 0; i < pa.size(); ++i) EXPECT_NEAR(pa[i].yMax, pb[i].yMax, 0.6) << pa[i].text;
}

// The fixtures still carry their free-text addresses, so their absence below shows that structured
// fields replace them rather than being added. Postcode and city share a line, and the country
// code is printed as a name.
TEST(InvoicePdf, StructuredAddressesPrintInPlaceOfTheFreeText) {
  RenderContext ctx = context();
  ctx.company.addressStreet = "1 Quay Street";
  ctx.company.addressPostcode = "BS1 4XX";
  ctx.company.addressCity = "Bristol";
  ctx.company.addressCountry = "GB";
  // Filled by position, so the order of the members matters: postcode before city, and the country
  // code last.
  ctx.customerAddress = {"Hauptstraße 5", "3. Stock", "10115", "Berlin", "Land Berlin", "DE"};
  std::string text = render(detail(), ctx).Text();
  for (const char* want : {"1 Quay Street", "BS1 4XX Bristol", "United Kingdom", "Hauptstraße 5",
                           "3. Stock", "10115 Berlin", "Land Berlin", "Germany"}) {
    EXPECT_TRUE(has(text, want)) << want;
  }
  for (const char* gone : {"12 Harbour Road", "Industriestrasse 7", "80331 Munich"}) {
    EXPECT_FALSE(has(text, gone)) << gone;
  }
}

// The cast gives nullptr the pointer type, so the call takes the pointer form of RenderInvoice.
// The result has to be an error with a message, not a crash.
TEST(InvoicePdf, MissingDetailIsRefused) {
  auto out = RenderInvoice(context(), static_cast<const invoices::Detail*>(nullptr));
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message, "nil invoice detail");
}

}  // namespace
}  // namespace ledgora::pdf
