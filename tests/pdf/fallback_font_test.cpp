// Characters the embedded DejaVu Sans lacks come from an installed font
// (the tests' machine has WenQuanYi Micro Hei, a TrueType collection), or
// show as a replacement mark when no font has them.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "logging/logging.h"
#include "pdf/fallback_fonts.h"
#include "pdf/invoice.h"
#include "pdf/toolkit.h"
#include "pdf/truetype.h"
#include "pdf_tools.h"

namespace ledgora::pdf {
namespace {

using testing::PdfFile;
using testing::Word;

const char* kTokyo = "東京都千代田区";
const char* kVai = "\xEA\x94\x80";  // U+A500, a Vai syllable no installed font has
const char* kReplacement = "\xEF\xBF\xBD";

bool has(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

invoices::Line line(std::string description) {
  invoices::Line l;
  l.description = std::move(description);
  l.quantity = "1";
  l.unitPrice = "10";
  l.lineTotal = "10";
  return l;
}

invoices::Detail invoice() {
  invoices::Detail d;
  d.invoice.number = "INV-9";
  d.invoice.customerName = "Acme KK";
  d.invoice.issueDate = "2024-05-01";
  d.invoice.dueDate = "2024-05-15";
  d.invoice.currencyCode = "JPY";
  return d;
}

RenderContext context() {
  RenderContext ctx;
  ctx.company.name = "Northwind Studio Ltd";
  ctx.dateFormat = "DD/MM/YYYY";
  return ctx;
}

// Uses EXPECT, not ASSERT, because gtest's fatal macros need a void function. A failed render
// therefore still reaches PdfFile, as an empty string, and the calling test goes on from there.
PdfFile render(const invoices::Detail& d) {
  auto out = RenderInvoice(context(), d);
  EXPECT_TRUE(out) << out.error().message;
  PdfFile pdf(out ? *out : std::string());
  EXPECT_EQ(pdf.CheckProblems(), "");
  return pdf;
}

// Drops the first two lines of the listing, then keeps the rows marked CID TrueType, so the faces
// that hold plain Latin text are not counted.
std::vector<std::string> embeddedFonts(const PdfFile& pdf) {
  std::istringstream in(pdf.Fonts());
  std::vector<std::string> rows;
  std::string row;
  for (int i = 0; std::getline(in, row); ++i)
    if (i >= 2 && has(row, "CID TrueType")) rows.push_back(row);
  return rows;
}

// Puts Latin, Greek, Japanese and a syllable without a font through one document, then checks the
// font rows, the extracted text and the log in turn.
TEST(FallbackFonts, CharactersTheBuiltInFontLacksComeFromAnInstalledFontOrShowAMark) {
  // Both lookups guard the machine's fonts. With no font for 東, or with one for U+A500, the later
  // expectations would fail for a reason unrelated to rendering.
  ASSERT_NE(FallbackFontFor(U'東'), nullptr) << "a CJK font must be installed";
  ASSERT_EQ(FallbackFontFor(0xA500), nullptr) << "the test needs a character no font has";
  testing::TempDir dir;
  // Set up before the render, so that its warnings land in this test's own directory.
  auto log = logging::Setup(dir / "log");
  ASSERT_TRUE(log) << log.error().message;

  invoices::Detail d = invoice();
  d.invoice.customerBillingAddress = std::string(kTokyo) + "丸の内1-1\n100-0005 Japan";
  d.lines.push_back(
      line(std::string("Consulting in ") + kTokyo + " (Ωmega " + kVai + " " + kVai + " office)"));
  PdfFile pdf = render(d);

  std::vector<std::string> fonts = embeddedFonts(pdf);
  // Two rows are expected: the marks standing in for the Vai syllable bring no third font.
  ASSERT_EQ(fonts.size(), 2u) << pdf.Fonts();
  EXPECT_TRUE(std::any_of(fonts.begin(), fonts.end(), [](auto& r) {
    return has(r, "+DejaVuSans ");
  })) << pdf.Fonts();
  EXPECT_TRUE(std::any_of(fonts.begin(), fonts.end(), [](auto& r) {
    return has(r, "+WenQuanYiMicroHei ");
  })) << pdf.Fonts();
  for (const std::string& row : fonts) EXPECT_TRUE(has(row, " yes yes yes ")) << row;

  std::string text = pdf.Text();
  EXPECT_TRUE(has(text, std::string(kTokyo) + "丸の内1-1")) << text;
  EXPECT_TRUE(has(text, "100-0005 Japan")) << text;
  EXPECT_TRUE(has(text, std::string("Consulting in ") + kTokyo + " (Ωmega " + kReplacement + " " +
                            kReplacement + " office)"))
      << text;
  EXPECT_FALSE(has(text, kVai));

  // Closed before the file is read back, so that the count below does not miss a line still to be
  // written.
  log->close();
  std::istringstream lines(slurp(log->logPath));
  int warnings = 0;
  // The syllable occurs twice in the description, yet one warning is expected, with the syllable
  // first in its chars= list.
  for (std::string l; std::getline(lines, l);) {
    if (!has(l, "some characters have no installed font")) continue;
    ++warnings;
    EXPECT_TRUE(has(l, std::string("chars=") + kVai)) << l;
  }
  EXPECT_EQ(warnings, 1) << "once per document";
}

// Emoji and other characters beyond U+FFFF: the built-in DejaVu Sans has
// the emoticons; mathematical letters come from DejaVu Serif, installed
// with it.
TEST(FallbackFonts, CharactersBeyondTheBasicPlaneAreDrawnFromWhicheverFontHasThem) {
  const char* kSmile = "\xF0\x9F\x98\x80";  // U+1F600
  const char* kBoldA = "\xF0\x9D\x90\x80";  // U+1D400
  ASSERT_NE(FallbackFontFor(0x1D400), nullptr) << "DejaVu Serif must be installed";
  invoices::Detail d = invoice();
  d.invoice.customerName = std::string("Smile Cafe ") + kSmile;
  d.invoice.notes = std::string("Thanks ") + kSmile + " and " + kBoldA + "-grade work";
  PdfFile pdf = render(d);

  std::string text = pdf.Text();
  EXPECT_TRUE(has(text, std::string("Smile Cafe ") + kSmile)) << text;
  EXPECT_TRUE(has(text, std::string("Thanks ") + kSmile + " and " + kBoldA + "-grade work"))
      << text;
  // A question mark is what sanitize puts in place of a character Latin-1 lacks, so one here would
  // mean an emoji had been reduced to core font text.
  EXPECT_FALSE(has(text, "?")) << text;
  EXPECT_FALSE(has(text, kReplacement)) << text;
  std::vector<std::string> fonts = embeddedFonts(pdf);
  // One font for the smile, which both texts share, and one for the bold A. Their order in the
  // listing is not relied on, hence the joined rows.
  ASSERT_EQ(fonts.size(), 2u) << pdf.Fonts();
  EXPECT_TRUE(has(fonts[0] + fonts[1], "+DejaVuSans ")) << pdf.Fonts();
}

TEST(FallbackFonts, MixedScriptTextWrapsByTheWidthsOfTheFontsThatDrawIt) {
  invoices::Detail d = invoice();
  std::string mixed;
  // Each round ends in a space, matching the space added after each word when the text is joined
  // again below.
  for (int i = 1; i <= 12; ++i) mixed += "Step" + std::to_string(i) + " " + kTokyo + "で打合せ ";
  d.lines.push_back(line(mixed));
  d.lines.push_back(line("After"));
  PdfFile pdf = render(d);

  // The header and the After row bound the description from above and below. The limit on xMax
  // then drops the figures in the columns to its right.
  const double top = pdf.Find("DESCRIPTION").yMax, bottom = pdf.Find("After").yMin;
  std::vector<Word> words;
  for (const Word& w : pdf.Words())
    if (w.yMin > top && w.yMax < bottom && w.xMax < 100) words.push_back(w);
  ASSERT_FALSE(words.empty());
  // Lines of the description, top to bottom; on each, words left to right
  // without overlapping, and inside the 80 mm column.
  std::map<long, std::vector<Word>> rows;
  // Groups words into lines by their top in tenths of a millimetre: 45.23 becomes 452. The map
  // keeps its keys sorted, so the lines come out top to bottom.
  for (const Word& w : words) rows[std::lround(w.yMin * 10)].push_back(w);
  EXPECT_GE(rows.size(), 4u);
  std::string joined;
  for (auto& [y, row] : rows) {
    std::sort(row.begin(), row.end(), [](auto& a, auto& b) { return a.xMin < b.xMin; });
    for (size_t i = 0; i < row.size(); ++i) {
      if (i > 0) EXPECT_LE(row[i - 1].xMax, row[i].xMin + 0.05) << row[i].text;
      // That is 97.1 mm: the column begins at 18 and is 80 wide, and text has to end 0.9 before
      // its edge.
      EXPECT_LE(row[i].xMax, 18 + 80 - 0.9) << row[i].text;
      // A word broken over two lines would come back with an extra space inside it, so the
      // comparison with mixed also shows that lines break at spaces.
      joined += row[i].text + " ";
    }
  }
  EXPECT_EQ(joined, mixed) << "every word back, in order";
  // The row holds the lines drawn: the next row starts below the last.
  double height = bottom - rows.begin()->second.front().yMin;
  // Between n and n + 1 lines of 4.4 mm, with 0.1 to spare: five lines allow 21.9 to 26.5. Less
  // would put the next row over the text, more would leave a gap.
  EXPECT_GE(height, rows.size() * 4.4 - 0.1);
  EXPECT_LE(height, (rows.size() + 1) * 4.4 + 0.1);
}

}  // namespace
}  // namespace ledgora::pdf
