/*
 * Draws with Document the way a caller would, then judges the finished bytes through PdfFile, so
 * the checks rest on text, fonts, links and pixels read back from the output. The usual path is
 * setUp, some drawing calls, output() and then questions to PdfFile. Positions are millimetres
 * from the top left corner of a 210 by 297 page. Image tests read fixtures from the testdata
 * folder or build their own bytes, and the Unicode tests load system fonts by absolute path, so
 * they depend on what is installed. Errors inside Document are sticky, which lets one check after
 * a run of calls cover them all.
 */
#include "pdf/writer.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include <gtest/gtest.h>
#include <zlib.h>

#include "pdf/truetype.h"
#include "pdf_tools.h"
#include "support/process.h"

namespace ledgora::pdf {
namespace {

namespace fs = std::filesystem;
using testing::PdfFile;
using testing::Rgb;

// The source root comes from a macro that must be defined when this is compiled.
const fs::path kData = fs::path(LEDGORA_SOURCE_DIR) / "tests/pdf/testdata";

// Binary mode keeps every byte as stored, which the size and corruption tests depend on. A file
// that cannot be opened gives an empty string and no error, so its absence shows only in later
// checks.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The font is read on the first call and kept for the whole run; callers get a reference to that
// one copy.
const std::string& dejaVu() {
  static const std::string bytes = slurp("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  return bytes;
}

// The bottom margin of 30 puts the break line at 297 - 30 = 267. A page and a font must both exist
// before text can be drawn, so tests may call Cell straight after this.
void setUp(Document& d) {
  d.SetMargins(18, 18, 18);
  d.SetAutoPageBreak(true, 30);
  d.AddPage();
  d.SetFont("Helvetica", "", 10);
}

// A failed Output is recorded without ending the test, and the caller then goes on with an empty
// string.
std::string output(Document& d) {
  auto out = d.Output();
  EXPECT_TRUE(out) << out.error().message;
  return out ? *out : std::string();
}

// tolerance < 0: only the hue family must match (the strongest channel, or
// all bright for white), for colours a viewer converts its own way (CMYK).
bool near(Rgb c, Rgb want, int tolerance) {
  if (tolerance < 0) {
    if (want.r > 200 && want.g > 200 && want.b > 200) return c.r > 200 && c.g > 200 && c.b > 200;
    auto strongest = [](Rgb x) { return x.r >= x.g && x.r >= x.b ? 0 : x.g >= x.b ? 1 : 2; };
    return strongest(c) == strongest(want);
  }
  // Each channel is judged on its own: with tolerance 8 a wanted 220 accepts 212 to 228, and one
  // channel off by 9 is enough to fail.
  return std::abs(c.r - want.r) <= tolerance && std::abs(c.g - want.g) <= tolerance &&
         std::abs(c.b - want.b) <= tolerance;
}

std::string fontLines(const std::string& table) {
  // Drop the two heading lines of pdffonts.
  std::istringstream in(table);
  std::string line, out;
  // The heading is the column titles and the dashes under them, at i = 0 and 1. Each kept row ends
  // in a newline, which callers use to cut out single rows.
  for (int i = 0; std::getline(in, line); ++i)
    if (i >= 2) out += line + "\n";
  return out;
}

TEST(PdfWriter, CoreFontTextIsEmbeddedInArchivalDocumentsOnlyAndExtractsInBoth) {
  // The space after a name keeps "Helvetica " from matching Helvetica-Bold, and the plus sign is
  // the end of the tag that marks a subset. The embedded field matches two neighbouring pdffonts
  // columns, embedded and subset.
  struct Case {
    bool archival;
    std::vector<const char*> names;
    const char* type;
    const char* embedded;
  };
  const Case cases[] = {
      {true,
       {"+LiberationSans ", "+LiberationSans-Bold ", "+LiberationSans-Italic ", "+LiberationMono ",
        "+LiberationMono-Bold "},
       "TrueType",
       " yes yes "},
      {false,
       {"Helvetica ", "Helvetica-Bold", "Helvetica-Oblique", "Courier ", "Courier-Bold"},
       "Type 1",
       " no  no "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archival ? "archival" : "plain");
    Document d;
    setUp(d);
    // This comes after setUp has opened a page and chosen a font, so the form can still be
    // switched at that point.
    d.SetArchival(c.archival);
    // The omega lies outside WinAnsi, so the title must be stored in an encoding of its own to
    // read back unchanged.
    d.SetTitle("Invoice Ωmega 7");
    d.SetCreator("Ledgora");
    const std::pair<const char*, const char*> fonts[] = {{"Helvetica", ""},
                                                         {"Helvetica", "B"},
                                                         {"Helvetica", "I"},
                                                         {"Courier", ""},
                                                         {"Courier", "B"}};
    for (auto [family, style] : fonts) {
      d.SetFont(family, style, 10);
      // \x80 is the euro sign in WinAnsiEncoding; \x81 and the tab have no
      // character and are drawn as spaces.
      d.CellFormat(0, 6,
                   std::string(family) + style +
                       " Gr\xFC\xDF"
                       "e \xA9 1,234.50 \x80\x81\t!",
                   "", 1, "L", false, "");
    }
    ASSERT_FALSE(d.Failed()) << d.ErrorText();
    PdfFile pdf(output(d));
    EXPECT_EQ(pdf.CheckProblems(), "");
    std::string text = pdf.Text();
    // The extracted text is UTF-8, so the same characters are spelled out directly here. The
    // wanted string stops at the euro sign because what follows it was drawn as spaces.
    EXPECT_NE(text.find("HelveticaB Grüße © 1,234.50 €"), std::string::npos) << text;
    EXPECT_NE(text.find("CourierB Grüße"), std::string::npos) << text;
    std::string table = fontLines(pdf.Fonts());
    for (const char* name : c.names)
      EXPECT_NE(table.find(name), std::string::npos) << name << "\n" << table;
    // Every row must agree, so one font of the wrong kind among the five fails the case. The name
    // checks above have already shown that the table is not empty.
    std::istringstream rows(table);
    for (std::string row; std::getline(rows, row);) {
      EXPECT_NE(row.find(c.type), std::string::npos) << row;
      EXPECT_NE(row.find("WinAnsi"), std::string::npos) << row;
      EXPECT_NE(row.find(c.embedded), std::string::npos) << row;
    }
    EXPECT_EQ(pdf.Info("Title"), "Invoice Ωmega 7");
    EXPECT_EQ(pdf.Info("Creator"), "Ledgora");
  }
}

TEST(PdfWriter, UnicodeFontIsEmbeddedAsOneSubsetOnlyWhenDrawn) {
  // Registers the Unicode font but draws only with the Helvetica chosen in setUp; the font must
  // then leave no trace in the file.
  Document unused;
  setUp(unused);
  unused.AddUTF8FontFromBytes("LedgoraUnicode", "", dejaVu());
  unused.Cell(50, 6, "Latin only");
  PdfFile plain(output(unused));
  EXPECT_EQ(plain.Fonts().find("DejaVu"), std::string::npos) << plain.Fonts();

  Document d;
  setUp(d);
  d.AddUTF8FontFromBytes("LedgoraUnicode", "", dejaVu());
  d.SetFont("LedgoraUnicode", "", 11);
  d.CellFormat(0, 6, "Αθηνά Παπαδοπούλου", "", 1, "L", false, "");
  d.CellFormat(0, 6, "ООО «Ромашка»", "", 1, "L", false, "");
  // Going back to a core font after the Unicode one checks that the two kinds can share a page.
  d.SetFont("Helvetica", "", 10);
  d.CellFormat(0, 6, "Plain Latin", "", 1, "L", false, "");
  ASSERT_FALSE(d.Failed()) << d.ErrorText();
  std::string bytes = output(d);
  PdfFile pdf(bytes);
  EXPECT_EQ(pdf.CheckProblems(), "");
  std::string text = pdf.Text();
  EXPECT_NE(text.find("Αθηνά Παπαδοπούλου"), std::string::npos) << text;
  EXPECT_NE(text.find("ООО «Ромашка»"), std::string::npos) << text;
  std::string table = fontLines(pdf.Fonts());
  // Both Unicode lines have to share one embedded font, so a second search starting just past the
  // first hit must find nothing.
  size_t cid = table.find("CID TrueType");
  ASSERT_NE(cid, std::string::npos) << table;
  EXPECT_EQ(table.find("CID TrueType", cid + 1), std::string::npos) << table;
  // Cuts out the row around the hit. When it is the first row, rfind finds no newline and returns
  // npos, and adding 1 wraps that to 0, the start of the table.
  std::string row = table.substr(table.rfind('\n', cid) + 1);
  row = row.substr(0, row.find('\n'));
  EXPECT_NE(row.find("+DejaVuSans"), std::string::npos) << row;
  // After the encoding come the embedded, subset and Unicode map columns. The run of spaces
  // follows the column widths of pdffonts.
  EXPECT_NE(row.find("Identity-H       yes yes yes"), std::string::npos) << row;
  // A subset of a few dozen glyphs, not the 750 KB font.
  EXPECT_LT(bytes.size(), 20000u);
}

TEST(PdfWriter, MalformedUtf8IsMeasuredAndDrawnAsOneReplacementMarkPerByte) {
  Document d;
  setUp(d);
  d.AddUTF8FontFromBytes("LedgoraUnicode", "", dejaVu());
  d.SetFont("LedgoraUnicode", "", 11);
  struct Case {
    const char* name;
    std::string bytes, readAs;
  };
  // C0 AF is a two-byte spelling of the slash, ED A0 80 would decode to U+D800, and F4 90 80 80 to
  // 0x110000, one past the last code point. E2 82 is the euro sign without its third byte. No
  // sequence is merged into one mark: the three surrogate bytes give three.
  const Case cases[] = {
      {"overlong slash", "a\xC0\xAF", "a\uFFFD\uFFFD"},
      {"surrogate", "\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"cut short", "z\xE2\x82", "z\uFFFD\uFFFD"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(d.GetStringSymbolWidth(c.bytes), d.GetStringSymbolWidth(c.readAs)) << c.name;
  // Equal widths say nothing about what is painted, so one of the sequences is also drawn and
  // extracted again.
  d.Cell(0, 6, "path a\xC0\xAF b");
  PdfFile pdf(output(d));
  EXPECT_EQ(pdf.CheckProblems(), "");
  EXPECT_NE(pdf.Text().find("path a\uFFFD\uFFFD b"), std::string::npos) << pdf.Text();
}

TEST(PdfWriter, CharactersTheFontLacksAreDrawnFromTheFallbackFaceOfACollection) {
  const std::string collection = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
  // The second argument picks a face inside the collection file: 0 is the proportional face, 1 the
  // monospaced one.
  auto regular = TrueTypeFont::Open(collection, 0), mono = TrueTypeFont::Open(collection, 1);
  ASSERT_TRUE(regular && mono) << "fonts-wqy-microhei must be installed";
  EXPECT_EQ((*regular)->PostScriptName(), "WenQuanYiMicroHei");
  EXPECT_EQ((*mono)->PostScriptName(), "WenQuanYiMicroHeiMono");
  EXPECT_FALSE(TrueTypeFont::Open(collection, 7)) << "no such face";

  for (bool fallback : {true, false}) {
    Document d;
    setUp(d);
    d.AddUTF8FontFromBytes("LedgoraUnicode", "", dejaVu());
    // Counts the calls to the fallback. The lambda holds references to this counter and to the
    // opened face, so both must still exist whenever the document may ask for a character.
    int asked = 0;
    if (fallback) {
      d.SetFontFallback([&](char32_t) {
        ++asked;
        return *mono;
      });
    }
    d.SetFont("LedgoraUnicode", "", 11);
    // Measured with its trailing space, so that this width plus the two CJK characters makes up
    // the string measured further down.
    const double dejaVuOnly = d.GetStringWidth("Ωmega ");
    d.CellFormat(0, 6, "Ωmega 東京 Ωmega 東京", "", 1, "L", false, "");
    d.SetFont("Helvetica", "", 10);
    d.CellFormat(0, 6, "Plain Latin", "", 1, "L", false, "");
    ASSERT_FALSE(d.Failed()) << d.ErrorText();
    // Measured with each character's own font: CJK is a full em wide.
    d.SetFont("LedgoraUnicode", "", 11);
    // At 11 points an em is 11 * 25.4 / 72 = 3.88 mm, so the two characters add about 7.76 mm to
    // the DejaVu part.
    if (fallback) EXPECT_NEAR(d.GetStringWidth("Ωmega 東京"), dejaVuOnly + 2 * d.FontSize(), 0.01);
    // Each missing character is listed once although the text holds it twice. The order is
    // reversed from the text because 京 is U+4EAC and 東 is U+6771.
    EXPECT_EQ(d.MissingCharacters(), fallback ? "" : "京東") << "in code point order";
    PdfFile pdf(output(d));
    EXPECT_EQ(pdf.CheckProblems(), "");
    std::string fonts = fontLines(pdf.Fonts()), text = pdf.Text();
    if (fallback) {
      // Only 東 and 京 are absent from DejaVu. Drawing each twice and measuring both again must be
      // answered from what was remembered, so the count stays at 2.
      EXPECT_EQ(asked, 2) << "each character looked up once per document";
      EXPECT_NE(fonts.find("+WenQuanYiMicroHeiMono "), std::string::npos) << fonts;
      EXPECT_NE(text.find("Ωmega 東京 Ωmega 東京"), std::string::npos) << text;
    } else {
      // With no fallback set, the two characters become replacement marks from the main font, and
      // no second font enters the file.
      EXPECT_EQ(fonts.find("WenQuanYi"), std::string::npos) << fonts;
      EXPECT_NE(text.find("Ωmega \uFFFD\uFFFD Ωmega \uFFFD\uFFFD"), std::string::npos) << text;
    }
    EXPECT_NE(text.find("Plain Latin"), std::string::npos) << "the core font is back after";
  }
}

TEST(PdfWriter, TotalPagesAliasIsReplacedAndAlignedWithTheCountInPlace) {
  Document d;
  d.SetMargins(18, 18, 18);
  d.SetAutoPageBreak(true, 30);
  // The alias and the footer are installed before the first AddPage, which setUp would already
  // have called.
  d.SetAliasNbPages("{nb}");
  d.SetFooterFunc([&] {
    // The footer starts at 279, below the break line at 267. Its cell must not trigger a page
    // break of its own, which the check for exactly three pages would reveal.
    d.SetY(297 - 18);
    d.SetX(167);
    d.SetFont("Courier", "", 7.5);
    d.CellFormat(25, 4, "Page " + std::to_string(d.PageNo()) + " / {nb}", "", 0, "R", false, "");
  });
  for (int i = 0; i < 3; ++i) {
    d.AddPage();
    // The footer selects Courier, so the body font is chosen anew on each page.
    d.SetFont("Helvetica", "", 10);
    d.Cell(40, 6, "Body " + std::to_string(i + 1));
  }
  PdfFile pdf(output(d));
  EXPECT_EQ(pdf.CheckProblems(), "");
  ASSERT_EQ(pdf.Pages(), 3);
  EXPECT_NE(pdf.PageText(2).find("Page 2 / 3"), std::string::npos) << pdf.PageText(2);
  EXPECT_EQ(pdf.Text().find("{nb}"), std::string::npos);
  // Right-aligned text ends 1 mm inside the cell's right edge (167 + 25).
  testing::Word count = pdf.Find("3", 2);
  ASSERT_EQ(count.page, 2);
  // The page total is unknown while the footers are drawn, so the text is first laid out with the
  // four characters of the alias. Three Courier characters at 7.5 points take about 4.8 mm; if the
  // swap did not shift the text, the count would end near 186 instead of 191. The count is the
  // only word "3" on page 2, whose body says "Body 2".
  EXPECT_NEAR(count.xMax, 191, 0.3);
}

TEST(PdfWriter, CellsThatWouldCrossTheBreakLineMoveToANewPageKeepingX) {
  Document d;
  setUp(d);
  // The cell would reach 260 + 10 = 270, past the break line at 267. It is drawn at the top margin
  // of the next page instead, so Y ends at 18 + 10 = 28.
  d.SetXY(50, 260);
  d.CellFormat(30, 10, "Moved", "", 1, "L", false, "");
  EXPECT_EQ(d.PageNo(), 2);
  EXPECT_DOUBLE_EQ(d.GetY(), 28);
  d.SetAutoPageBreak(false, 0);
  // With automatic breaks off, a cell reaching down to 290 stays where it was put.
  d.SetXY(50, 280);
  d.CellFormat(30, 10, "Stays", "", 1, "L", false, "");
  EXPECT_EQ(d.PageNo(), 2);
  PdfFile pdf(output(d));
  testing::Word moved = pdf.Find("Moved");
  EXPECT_EQ(moved.page, 2);
  // X was 50 before the break and must still be 50 after it; the text starts 1 mm further in.
  EXPECT_NEAR(moved.xMin, 51, 0.3);
  EXPECT_GT(moved.yMin, 18);
  EXPECT_LT(moved.yMax, 28);
  EXPECT_EQ(pdf.Find("Stays").page, 2);
}

TEST(PdfWriter, LineFeedModesMoveThePositionRightDownOrToTheNextLine) {
  struct Case {
    int mode;
    double x, y;
  };
  // Each cell runs from 40 to 70 across and from 40 to 47 down. Mode 0 goes on at its right edge,
  // mode 1 returns to the left margin at 18 below it, and mode 2 goes below it but keeps its left
  // edge at 40.
  for (Case c : {Case{0, 70, 40}, Case{1, 18, 47}, Case{2, 40, 47}}) {
    Document d;
    setUp(d);
    d.SetXY(40, 40);
    d.CellFormat(30, 7, "x", "", c.mode, "L", false, "");
    EXPECT_DOUBLE_EQ(d.GetX(), c.x) << "mode " << c.mode;
    EXPECT_DOUBLE_EQ(d.GetY(), c.y) << "mode " << c.mode;
  }
  Document d;
  setUp(d);
  d.SetX(100);
  d.CellFormat(0, 5, "to the margin", "", 0, "L", false, "");
  EXPECT_DOUBLE_EQ(d.GetX(), 192);  // width 0 reaches the right margin
}

TEST(PdfWriter, AlignedTextSitsOneMillimetreInsideItsCell) {
  Document d;
  setUp(d);
  d.SetFont("Helvetica", "", 12);
  d.SetXY(40, 40);
  d.CellFormat(100, 8, "Left", "", 1, "L", false, "");
  // The cell before ended with mode 1, which put X back at the left margin, so it has to be set
  // again.
  d.SetX(40);
  d.CellFormat(100, 8, "Centre", "", 1, "C", false, "");
  d.SetX(40);
  d.CellFormat(100, 8, "Right", "", 1, "R", false, "");
  // Must be measured while Helvetica 12 is still the current font, as the width depends on it.
  double width = d.GetStringWidth("Centre");
  PdfFile pdf(output(d));
  EXPECT_NEAR(pdf.Find("Left").xMin, 41, 0.3);
  testing::Word centre = pdf.Find("Centre");
  // The cell spans 40 to 140, so its middle is 90; the left and right texts end up at 41 and 139.
  EXPECT_NEAR((centre.xMin + centre.xMax) / 2, 90, 0.3);
  EXPECT_NEAR(centre.xMax - centre.xMin, width, 0.3);
  EXPECT_NEAR(pdf.Find("Right").xMax, 139, 0.3);
}

TEST(PdfWriter, MultiCellDrawsExactlyTheLinesSplitTextPredicts) {
  // The text covers three ways of ending a line: at a space, at the newline, and inside a word of
  // 65 letters that is wider than the cell.
  const std::string text =
      "Quarterly maintenance of the warehouse ventilation system including filters, belts and a "
      "full inspection report\nSecond paragraph Supercalifragilisticexpialidociousnesswithoutspaces"
      "andmoreletters end";
  Document d;
  setUp(d);
  d.SetFont("Helvetica", "", 9);
  std::vector<std::string> lines = d.SplitText(text, 60);
  ASSERT_GE(lines.size(), 5u);
  // A 60 mm cell has 1 mm of padding on either side, which leaves 58 for the text.
  for (const std::string& line : lines) EXPECT_LE(d.GetStringWidth(line), 58) << line;
  auto second = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
    return l.rfind("Second paragraph", 0) == 0;
  });
  ASSERT_NE(second, lines.end()) << "the newline starts a line";
  // Looks at the line before the newline. It exists because the first paragraph fills lines of its
  // own, and it must end in the last word with no newline or space left over.
  EXPECT_EQ(second[-1].substr(second[-1].size() - 6), "report");
  d.SetXY(30, 40);
  d.MultiCell(60, 4.5, text, "", "L", false);
  // The drawing must advance by one line height for each predicted line, so callers can work out a
  // height with SplitText before they draw. X returns to the left margin, not to the 30 where the
  // cell began.
  EXPECT_NEAR(d.GetY(), 40 + 4.5 * lines.size(), 1e-9);
  EXPECT_DOUBLE_EQ(d.GetX(), 18);
  EXPECT_TRUE(d.SplitText("", 60).empty());

  PdfFile pdf(output(d));
  std::string drawn = pdf.Text();
  for (const std::string& line : lines) EXPECT_NE(drawn.find(line), std::string::npos) << line;
}

TEST(PdfWriter, LinkCellCarriesAUriAnnotation) {
  Document d;
  setUp(d);
  d.SetXY(18, 50);
  // Parentheses delimit strings in PDF syntax, so those in the address must be escaped to come
  // back unchanged.
  d.CellFormat(40, 9, "Pay Now", "", 0, "C", false, "https://pay.example.com/i/42?a=(1)");
  d.SetXY(18, 70);
  d.Cell(40, 9, "No link");
  PdfFile pdf(output(d));
  EXPECT_EQ(pdf.CheckProblems(), "");
  // Comparing the whole list also shows that the cell without a link added no annotation.
  EXPECT_EQ(pdf.LinkUris(), std::vector<std::string>{"https://pay.example.com/i/42?a=(1)"});
}

// Hundreds of objects and a file past 64 KB: the cross-reference entries
// need wider fields than a short invoice's, packed or plain.
TEST(PdfWriter, ALongDocumentWithManyObjectsStaysReadableThroughout) {
  const int pages = 300;
  for (bool packed : {true, false}) {
    SCOPED_TRACE(packed ? "packed" : "plain");
    Document d;
    setUp(d);
    d.SetCompression(packed);
    // The fixed seed gives the same digits on every run, and random digits compress poorly, which
    // keeps even the packed file above the size wanted below.
    std::mt19937 random(7);
    for (int p = 1; p <= pages; ++p) {
      // Page 1 was already opened by setUp.
      if (p > 1) d.AddPage();
      d.CellFormat(40, 9, "Page body " + std::to_string(p), "", 1, "L", false,
                   "https://example.com/p/" + std::to_string(p));
      for (int line = 0; line < 20; ++line) d.Cell(60, 5, std::to_string(random()));
    }
    std::string bytes = output(d);
    // 65536 is the first offset that no longer fits in two bytes.
    EXPECT_GT(bytes.size(), 65536u);
    PdfFile pdf(bytes);
    EXPECT_EQ(pdf.CheckProblems(), "");
    EXPECT_EQ(pdf.Pages(), pages);
    EXPECT_NE(pdf.PageText(pages).find("Page body 300"), std::string::npos);
    std::vector<std::string> uris = pdf.LinkUris();
    ASSERT_EQ(uris.size(), size_t(pages));
    EXPECT_NE(std::find(uris.begin(), uris.end(), "https://example.com/p/300"), uris.end());
  }
}

TEST(PdfWriter, ErrorsAreStickyUntilCleared) {
  Document early;
  // Selecting a font works without a page, but drawing text does not.
  early.SetFont("Helvetica", "", 10);
  early.Cell(10, 5, "before any page");
  EXPECT_TRUE(early.Failed());

  Document d;
  setUp(d);
  d.SetFont("Comic", "B", 10);
  ASSERT_TRUE(d.Failed());
  // The family name is reported in lower case and the style as given.
  EXPECT_EQ(d.ErrorText(), "undefined font: comic B");
  d.SetFont("Helvetica", "", 10);
  d.RegisterImage("/nonexistent.png", "");
  EXPECT_EQ(d.ErrorText(), "undefined font: comic B") << "the first error stays";
  // Neither choosing a valid font nor drawing more lifts the error; Output then returns the first
  // message instead of a file.
  d.Cell(40, 6, "Dropped");
  auto failed = d.Output();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "undefined font: comic B");

  Document recovered;
  setUp(recovered);
  recovered.AddUTF8FontFromBytes("Broken", "", "not a font at all");
  ASSERT_TRUE(recovered.Failed());
  // After clearing, the page and the Helvetica chosen in setUp are still in use, so drawing simply
  // goes on.
  recovered.ClearError();
  recovered.Cell(40, 6, "Kept");
  PdfFile pdf(output(recovered));
  EXPECT_NE(pdf.Text().find("Kept"), std::string::npos);
}

TEST(PdfWriter, ImagesKeepTheirColoursTransparencyAndResolution) {
  const Rgb red{220, 20, 20}, green{20, 180, 40}, blue{30, 40, 220}, white{255, 255, 255},
      black{0, 0, 0};
  struct Case {
    const char* file;
    double dpi;
    Rgb lastQuadrant;  // drawn over black: transparent pixels show black
    int tolerance;
    bool grey = false;
  };
  // Every picture is 40 pixels wide and holds one colour in each quadrant. The tolerance is wider
  // for the JPEG files, whose compression changes colours slightly.
  const Case cases[] = {
      {"quadrants_palette_alpha.png", 72, black, 8},
      {"quadrants_gray_alpha.png", 72, black, 8, true},
      {"quadrants_gray16.png", 72, white, 8, true},
      {"quadrants_gray_key.png", 72, black, 8, true},
      {"quadrants_rgb_key.png", 72, black, 8},
      {"quadrants_alpha.png", 300, black, 8},
      {"quadrants_plain.png", 72, white, 8},
      {"quadrants_palette.png", 72, white, 30},
      {"quadrants.jpg", 150, white, 30},
      {"quadrants_exif.jpg", 200, white, 30},
      {"quadrants_cmyk.jpg", 72, white, 30},
      {"quadrants.gif", 72, black, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Document d;
    setUp(d);
    const Document::ImageInfo* info = d.RegisterImage((kData / c.file).string(), "");
    ASSERT_NE(info, nullptr) << d.ErrorText();
    EXPECT_EQ(info->width, 40);
    EXPECT_NEAR(info->dpiX, c.dpi, 0.5);
    // At 300 dpi the 40 pixels come to 40 * 25.4 / 300 = 3.39 mm, at 72 dpi to 14.11 mm.
    EXPECT_NEAR(info->WidthMM(), 40 * 25.4 / c.dpi, 0.05);
    d.SetFillColor(0, 0, 0);
    // The black square goes down first: a transparent quadrant lets it through, while an opaque
    // white one hides it.
    d.Rect(20, 20, 80, 80, "F");
    d.Image((kData / c.file).string(), 20, 20, 80, 80);
    PdfFile pdf(output(d));
    EXPECT_EQ(pdf.CheckProblems(), "");
    // The image covers 20 to 100 both ways, so 40 and 80 are the middles of its quadrants.
    Rgb q[4] = {pdf.PixelAt(1, 40, 40), pdf.PixelAt(1, 80, 40), pdf.PixelAt(1, 40, 80),
                pdf.PixelAt(1, 80, 80)};
    if (c.grey) {
      // Luma of the three colours.
      EXPECT_TRUE(near(q[0], Rgb{80, 80, 80}, c.tolerance)) << q[0].r;
      EXPECT_TRUE(near(q[1], Rgb{116, 116, 116}, c.tolerance)) << q[1].r;
      EXPECT_TRUE(near(q[2], Rgb{58, 58, 58}, c.tolerance)) << q[2].r;
      EXPECT_TRUE(near(q[3], c.lastQuadrant, c.tolerance)) << q[3].r;
      continue;
    }
    EXPECT_TRUE(near(q[0], red, c.tolerance)) << q[0].r << "," << q[0].g << "," << q[0].b;
    EXPECT_TRUE(near(q[1], green, c.tolerance)) << q[1].r << "," << q[1].g << "," << q[1].b;
    EXPECT_TRUE(near(q[2], blue, c.tolerance)) << q[2].r << "," << q[2].g << "," << q[2].b;
    EXPECT_TRUE(near(q[3], c.lastQuadrant, c.tolerance))
        << q[3].r << "," << q[3].g << "," << q[3].b;
  }
}

// The PNG with the start of its compressed image data overwritten.
std::string corruptIdat(std::string png) {
  // The chunk type is followed directly by its data, so the eight bytes from at + 4 take in the
  // zlib header, while the chunk's length stays as it was. The argument must contain an IDAT
  // chunk.
  size_t at = png.find("IDAT");
  for (size_t i = at + 4; i < at + 12 && i < png.size(); ++i) png[i] = '\xff';
  return png;
}

TEST(PdfWriter, ImagesWithMoreThanAPaletteOfColoursKeepEveryColour) {
  Document d;
  setUp(d);
  d.SetFillColor(0, 0, 0);
  d.Rect(20, 20, 64, 64, "F");
  ASSERT_NE(d.RegisterImage((kData / "gradient_alpha.png").string(), ""), nullptr) << d.ErrorText();
  d.Image((kData / "gradient_alpha.png").string(), 20, 20, 64, 64);  // 1 mm per pixel
  PdfFile pdf(output(d));
  EXPECT_EQ(pdf.CheckProblems(), "");
  struct Probe {
    int x, y;
  };
  for (Probe p :
       {Probe{2, 2}, Probe{10, 1}, Probe{60, 3}, Probe{5, 50}, Probe{40, 20}, Probe{20, 60}}) {
    // Adding 0.5 aims at the middle of a pixel. Probe 10,1 therefore looks at 30.5, 21.5 and
    // expects the colour 40, 4, 128.
    Rgb got = pdf.PixelAt(1, 20 + p.x + 0.5, 20 + p.y + 0.5, 144);
    EXPECT_TRUE(near(got, Rgb{p.x * 4, p.y * 4, 128}, 6))
        << p.x << "," << p.y << ": " << got.r << "," << got.g << "," << got.b;
  }
  EXPECT_TRUE(near(pdf.PixelAt(1, 20 + 50.5, 20 + 50.5, 144), Rgb{0, 0, 0}, 6)) << "transparent";
}

// A truecolour PNG (with alpha when `withAlpha`, 8 or 16 bits a sample)
// whose row y is stored with PNG filter y % 5, the filters applied here
// independently of the reader.
std::string pngWithEveryFilter(int w, int h, const std::vector<Rgb>& colors,
                               const std::vector<int>& alphas, bool withAlpha, int depth) {
  const int channels = withAlpha ? 4 : 3, bytes = depth / 8;
  // PNG filters work on bytes, and the left neighbour of a byte is the same byte of the pixel
  // before, bpp back: 3 for 8-bit RGB, 8 for 16-bit RGBA.
  const size_t bpp = size_t(channels) * bytes;
  std::vector<uint8_t> raw(size_t(w) * h * bpp);
  for (int i = 0; i < w * h; ++i) {
    int samples[4] = {colors[i].r, colors[i].g, colors[i].b, alphas[i]};
    for (int ch = 0; ch < channels; ++ch) {
      // 16 bits: the value in the high byte, a varying low byte beside it.
      uint8_t* p = &raw[(size_t(i) * channels + ch) * bytes];
      p[0] = uint8_t(samples[ch]);
      // The values 0 and 255 fill both bytes, giving exactly 0x0000 and 0xFFFF, so full and zero
      // alpha remain full and zero.
      if (bytes == 2) p[1] = uint8_t(samples[ch] == 0 || samples[ch] == 255 ? samples[ch] : i * 7);
    }
  }
  std::string filtered;
  const size_t stride = size_t(w) * bpp;
  for (int y = 0; y < h; ++y) {
    int f = y % 5;
    filtered += char(f);
    for (size_t i = 0; i < stride; ++i) {
      int x = raw[y * stride + i];
      // Left, above and upper left neighbours come from the unfiltered bytes, and those outside
      // the image count as 0.
      int a = i >= bpp ? raw[y * stride + i - bpp] : 0;
      int b = y > 0 ? raw[(y - 1) * stride + i] : 0;
      int c = y > 0 && i >= bpp ? raw[(y - 1) * stride + i - bpp] : 0;
      int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
      // Paeth takes the neighbour closest to a + b - c, preferring a, then b, on a tie. With a =
      // 10, b = 20 and c = 12 the estimate is 18, the distances are 8, 2 and 6, and b is chosen.
      int paeth = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      int pred[] = {0, a, b, (a + b) / 2, paeth};
      // The difference is kept modulo 256, so a byte of 5 with a prediction of 10 is stored as
      // 251.
      filtered += char(uint8_t(x - pred[f]));
    }
  }
  auto be32 = [](uint32_t v) {
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  };
  auto chunk = [&](const std::string& type, const std::string& data) {
    std::string body = type + data;
    // The checksum of a PNG chunk covers its type and data but not its length.
    uint32_t crc =
        uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size())));
    return be32(uint32_t(data.size())) + body + be32(crc);
  };
  // On entry len is the room available and on return the bytes used, so the buffer has to be cut
  // to it afterwards.
  uLongf len = compressBound(uLong(filtered.size()));
  std::string z(len, '\0');
  compress(reinterpret_cast<Bytef*>(z.data()), &len,
           reinterpret_cast<const Bytef*>(filtered.data()), uLong(filtered.size()));
  z.resize(len);
  // Colour type 6 is RGB with alpha and 2 is RGB alone. The three zero bytes need an explicit
  // length, since a plain literal would end at the first of them.
  std::string ihdr = be32(uint32_t(w)) + be32(uint32_t(h)) + char(depth) + char(withAlpha ? 6 : 2) +
                     std::string("\0\0\0", 3);
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", z) +
         chunk("IEND", "");
}

TEST(PdfWriter, PngRowsUnderEveryFilterTypeDecodeToTheirColours) {
  const int w = 7, h = 10;
  std::vector<Rgb> colors;
  std::vector<int> alphas;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      colors.push_back(
          Rgb{(x * 37 + y * 11) % 256, (x * 5 + y * 61) % 256, (x * y * 23 + 40) % 256});
      // The last pixel of rows 0, 3, 6 and 9 is transparent.
      alphas.push_back(x == 6 && y % 3 == 0 ? 0 : 255);
    }
  }
  testing::TempDir dir;
  for (auto [withAlpha, depth] : {std::pair{true, 8}, std::pair{true, 16}, std::pair{false, 16}}) {
    SCOPED_TRACE(std::string(withAlpha ? "RGBA " : "RGB ") + std::to_string(depth) + " bits");
    // The temporary stream is destroyed at the end of this statement, which closes the file before
    // the document reads it.
    std::ofstream(dir / "filters.png", std::ios::binary)
        << pngWithEveryFilter(w, h, colors, alphas, withAlpha, depth);
    Document d;
    setUp(d);
    d.SetFillColor(0, 0, 0);
    d.Rect(20, 20, 70, 100, "F");
    ASSERT_NE(d.RegisterImage((dir / "filters.png").string(), ""), nullptr) << d.ErrorText();
    d.Image((dir / "filters.png").string(), 20, 20, 70, 100);  // 10 mm per pixel
    PdfFile pdf(output(d));
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // A file without an alpha channel shows the stored colour even where the alpha list says
        // 0.
        Rgb want = alphas[y * w + x] || !withAlpha ? colors[y * w + x] : Rgb{0, 0, 0};
        Rgb got = pdf.PixelAt(1, 25 + 10 * x, 25 + 10 * y, 36);
        EXPECT_TRUE(near(got, want, 3)) << "row " << y << " (filter " << y % 5 << ") pixel " << x
                                        << ": " << got.r << "," << got.g << "," << got.b;
      }
    }
  }
}

TEST(PdfWriter, UnreadableImagesFailRegistrationWithAReason) {
  testing::TempDir dir;
  auto write = [&](const char* name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return (dir / name).string();
  };
  // The type argument is left empty, so the extension has to tell the format, which is why a name
  // without one is refused. Each reason is only a fragment that the message must contain.
  const std::pair<std::string, const char*> cases[] = {
      {write("logo.webp", "RIFF....WEBP"), "not supported"},
      {(dir / "missing.png").string(), "open image"},
      {write("broken.png", "\x89PNG\r\n\x1a\n garbage"), "PNG"},
      {write("text.jpg", "hello"), "not a JPEG file"},
      {write("truncated.gif", "GIF89a\x01"), "GIF"},
      {write("noextension", "x"), "no extension"},
      {write("corrupt.png", corruptIdat(slurp(kData / "quadrants_alpha.png"))), "corrupt"},
  };
  for (const auto& [path, reason] : cases) {
    Document d;
    setUp(d);
    EXPECT_EQ(d.RegisterImage(path, ""), nullptr) << path;
    EXPECT_NE(d.ErrorText().find(reason), std::string::npos) << path << ": " << d.ErrorText();
  }
}

TEST(PdfWriter, DamagedImagesAreRefusedOrDrawnButNeverBreakTheDocument) {
  // The fixed seed makes a failing file and round repeatable.
  std::mt19937 rng(20240501);
  int refused = 0, drawn = 0;
  for (const char* file :
       {"quadrants_alpha.png", "quadrants_plain.png", "quadrants_palette_alpha.png",
        "quadrants_gray_alpha.png", "gradient_alpha.png", "quadrants.gif", "quadrants.jpg",
        "quadrants_exif.jpg"}) {
    const std::string original = slurp(kData / file);
    std::string type = fs::path(file).extension().string().substr(1);
    for (int round = 0; round < 150; ++round) {
      std::string bytes = original;
      if (round % 3 == 0) {
        // The remainder is less than the size, so the data is always cut, possibly down to
        // nothing. The other rounds overwrite one to four bytes: round 1 makes 2 writes, round 4
        // makes 1.
        bytes.resize(rng() % bytes.size());
      } else {
        for (int k = 0; k < 1 + round % 4; ++k) bytes[rng() % bytes.size()] = char(rng());
      }
      Document d;
      setUp(d);
      if (!d.RegisterImageBytes("logo", type, bytes)) {
        EXPECT_FALSE(d.ErrorText().empty());
        ++refused;
        continue;
      }
      // Data that was accepted has to carry through to a finished document; an error as late as
      // Output would fail the test.
      d.Image("logo", 20, 20, 40, 40);
      auto out = d.Output();
      ASSERT_TRUE(out) << file << " round " << round << ": " << out.error().message;
      ++drawn;
    }
  }
  // Both outcomes must occur, or one branch of the loop would have gone unchecked.
  EXPECT_GT(refused, 0);
  EXPECT_GT(drawn, 0);
}

TEST(PdfWriter, RectanglesFillAndRoundedCornersStayClear) {
  Document d;
  setUp(d);
  d.SetFillColor(91, 72, 204);
  d.SetDrawColor(91, 72, 204);
  d.RoundedRect(40, 40, 60, 30, 8, "FD");
  d.SetFillColor(248, 250, 252);
  d.Rect(40, 100, 60, 10, "F");
  d.SetDrawColor(15, 23, 42);
  d.SetLineWidth(1);
  d.Line(40, 130, 100, 130);
  PdfFile pdf(output(d));
  EXPECT_TRUE(near(pdf.PixelAt(1, 70, 55), Rgb{91, 72, 204}, 3));
  // The corner's circle has its centre at 48,48 and a radius of 8. This point is about 10.3 mm
  // from that centre, so it lies outside the rounding but inside the plain rectangle.
  EXPECT_TRUE(near(pdf.PixelAt(1, 40.7, 40.7), Rgb{255, 255, 255}, 3)) << "corner is rounded";
  EXPECT_TRUE(near(pdf.PixelAt(1, 70, 105), Rgb{248, 250, 252}, 3));
  EXPECT_TRUE(near(pdf.PixelAt(1, 70, 130, 150), Rgb{15, 23, 42}, 20));
}

// An attached file travels in either form; only the archival one declares
// it to Factur-X readers in its metadata.
TEST(PdfWriter, AnAttachedFileComesOutAsItWentInInBothForms) {
  const std::string xml =
      "<rsm:CrossIndustryInvoice>" + std::string(5000, 'x') + "</rsm:CrossIndustryInvoice>";
  for (bool archival : {true, false}) {
    SCOPED_TRACE(archival ? "archival" : "plain");
    Document d;
    setUp(d);
    d.SetArchival(archival);
    d.Cell(50, 6, "Invoice");
    d.Attach({"factur-x.xml", "text/xml", "Factur-X invoice", "Alternative", xml});
    if (archival) d.SetFacturX({});
    PdfFile pdf(output(d));
    EXPECT_EQ(pdf.CheckProblems(), "");
    auto listed = testing::RunProcess({"/usr/bin/pdfdetach", "-list", pdf.path().string()});
    EXPECT_NE(listed.out.find("1: factur-x.xml"), std::string::npos) << listed.out;
    auto saved = pdf.path().parent_path() / "out.xml";
    // The attachment is taken out with an outside tool and compared byte for byte, so the writer's
    // own code is not the judge.
    ASSERT_EQ(testing::RunProcess({"/usr/bin/pdfdetach", "-savefile", "factur-x.xml", "-o",
                                   saved.string(), pdf.path().string()})
                  .exitStatus,
              0);
    std::ifstream in(saved, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), xml);
  }
}

}  // namespace
}  // namespace ledgora::pdf
