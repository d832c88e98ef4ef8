/*
 * Exercises the shared drawing helpers beneath the PDF documents: font fallback, measuring and
 * cutting text, number cells, logos, footers, the payment box and finalizing. A typical test
 * creates a document, draws with the helpers, finalizes it once and reads words, fonts or pixels
 * back through PdfFile. Many also check that the caller's font is restored, both in the writer and
 * in the state kept by stateFor, since later drawing relies on the two agreeing. Threaded tests
 * give each thread its own documents and inspect the results after joining.
 */
#include <png.h>
#include <zlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "logging/logging.h"
#include "pdf/toolkit.h"
#include "pdf_tools.h"

namespace ledgora::pdf {
namespace {

namespace fs = std::filesystem;
using testing::PdfFile;
using testing::Rgb;

// Turns font sizes in points into the millimetres used for positions: 72 pt is 25.4 mm, so 1 pt is
// about 0.353 mm.
constexpr double kPtToMM = 25.4 / 72;

// Finalizes the document, which works only once, so all drawing must be done before this call. On
// failure it records the error and returns an empty string.
std::string render(Document& doc) {
  auto out = finalize(doc);
  EXPECT_TRUE(out) << out.error().message;
  return out ? *out : std::string();
}

std::unique_ptr<Document> document(const RenderContext& ctx = {}) {
  return newDocument(ctx, "Test");
}

// A PNG of one colour, with the given pixel size and, when dpi > 0, a pHYs
// chunk.
std::string writePng(const fs::path& path, int w, int h, int dpi, Color c) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = unsigned(w);
  img.height = unsigned(h);
  img.format = PNG_FORMAT_RGB;
  // Three bytes per pixel with no padding between rows, which is what the row stride of 0 passed
  // to libpng below stands for.
  std::vector<uint8_t> px(size_t(w) * h * 3);
  for (size_t i = 0; i < px.size(); i += 3) {
    px[i] = uint8_t(c.r);
    px[i + 1] = uint8_t(c.g);
    px[i + 2] = uint8_t(c.b);
  }
  // The first call has no buffer and only reports the size needed. The second writes the image and
  // updates size, to which the string is then trimmed.
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&img, nullptr, &size, 0, px.data(), 0, nullptr);
  std::string bytes(size, '\0');
  EXPECT_TRUE(png_image_write_to_memory(&img, bytes.data(), &size, 0, px.data(), 0, nullptr));
  bytes.resize(size);
  if (dpi > 0) {
    // Insert pHYs right after IHDR (8-byte signature + 25-byte IHDR chunk).
    uint32_t ppm = uint32_t(std::lround(dpi / 0.0254));
    // The chunk holds its type, the horizontal and vertical pixels per metre as big-endian
    // numbers, and a unit byte of 1 for metres. At 300 dpi the value is 300 / 0.0254, rounded to
    // 11811.
    std::string chunk = "pHYs";
    for (uint32_t v : {ppm, ppm})
      for (int s = 24; s >= 0; s -= 8) chunk += char((v >> s) & 0xFF);
    chunk += '\x01';
    // The checksum covers the 4 type bytes and the 9 data bytes, 13 in all, but not the length
    // field.
    uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(chunk.data()), 13));
    // The explicit length of 4 is needed because the text begins with zero bytes, at which a plain
    // C string would end.
    std::string full = std::string("\0\0\0\x09", 4) + chunk;
    for (int s = 24; s >= 0; s -= 8) full += char((crc >> s) & 0xFF);
    bytes.insert(33, full);
  }
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the path is returned. An existing file is overwritten, which the logo tests use.
  std::ofstream(path, std::ios::binary) << bytes;
  return path.string();
}

// Gives an empty string when the file cannot be opened.
std::string readFile(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(BeginText, GreekAndCyrillicUseTheUnicodeFaceWhileLatinStaysInCoreFonts) {
  auto doc = document();
  setFont(*doc, "Helvetica", "B", 14);
  cell(*doc, "Αθηνά Παπαδοπούλου", 60, 8);
  // Drawn after the Greek cell, this puts Latin text in Helvetica Bold, which the font check at
  // the end looks for.
  cell(*doc, "Ltd", 0, 8);
  // The caller's font is back in force, in the writer and in the state.
  EXPECT_FALSE(doc->UnicodeFontSelected());
  EXPECT_EQ(doc->FontSizePt(), 14);
  EXPECT_EQ(stateFor(*doc).family, "Helvetica");
  EXPECT_EQ(stateFor(*doc).style, "B");
  doc->SetY(doc->GetY() + 8);
  cell(*doc, "Иван Петров", 0, 8);
  doc->SetY(doc->GetY() + 8);
  setFont(*doc, "Courier", "", 9);
  cell(*doc, "INV-0042 smile 😀", 0, 8);
  doc->SetY(doc->GetY() + 8);
  // The Courier line before this one needs the Unicode face because of its emoji, so this is the
  // text that brings Courier into the file.
  cell(*doc, "Plain words", 0, 8);
  PdfFile pdf(render(*doc));
  EXPECT_EQ(pdf.CheckProblems(), "");
  std::string text = pdf.Text();
  EXPECT_NE(text.find("Αθηνά Παπαδοπούλου"), std::string::npos) << text;
  EXPECT_NE(text.find("Иван Петров"), std::string::npos) << text;
  EXPECT_NE(text.find("INV-0042 smile 😀"), std::string::npos) << text;
  std::string fonts = pdf.Fonts();
  EXPECT_NE(fonts.find("DejaVuSans"), std::string::npos) << fonts;
  // Helvetica Bold and Courier, as the archival form embeds them.
  EXPECT_NE(fonts.find("+LiberationSans-Bold"), std::string::npos) << fonts;
  // The trailing space ends the font name, so a bold or italic variant would not satisfy the
  // check.
  EXPECT_NE(fonts.find("+LiberationMono "), std::string::npos) << fonts;
}

TEST(BeginText, PastedPunctuationIsDrawnAsTypedInTheUnicodeFace) {
  auto doc = document();
  setFont(*doc, "Helvetica", "", 10);
  // Curly quotes, the long dash and the ellipsis select the Unicode face even though the letters
  // are plain Latin.
  cell(*doc, "“Quoted” — it’s done…", 0, 8);
  PdfFile pdf(render(*doc));
  EXPECT_NE(pdf.Text().find("“Quoted” — it’s done…"), std::string::npos) << pdf.Text();
  EXPECT_NE(pdf.Fonts().find("DejaVuSans"), std::string::npos);
}

TEST(BeginText, WithoutTheUnicodeFontTextFallsBackToCoreFontsWithReplacements) {
  auto doc = document();
  // Has to happen before any text needs the Unicode face, so that loading it fails when the first
  // such cell is drawn.
  stateFor(*doc).unicodeFontBytes = "this is not a font";
  setFont(*doc, "Helvetica", "", 10);
  cell(*doc, "“Quoted” — Αθηνά…", 0, 8);
  EXPECT_FALSE(doc->Failed()) << doc->ErrorText();
  PdfFile pdf(render(*doc));
  // Punctuation has close replacements: straight quotes, a hyphen and three dots. Each of the five
  // Greek letters becomes one question mark.
  EXPECT_NE(pdf.Text().find("\"Quoted\" - ?????..."), std::string::npos) << pdf.Text();
  EXPECT_EQ(pdf.Fonts().find("CID"), std::string::npos) << pdf.Fonts();
}

TEST(BeginText, LeavesAnEarlierWriterErrorInPlace) {
  auto doc = document();
  // With an error already pending, beginText yields the core-font form of the text, and neither it
  // nor restore() may clear or replace that error.
  doc->SetError("earlier failure");
  BegunText t = beginText(*doc, "Ωmega");
  t.restore();
  EXPECT_EQ(doc->ErrorText(), "earlier failure");
  EXPECT_EQ(t.Text(), "?mega");
}

TEST(Measuring, SplitTextMeasuresWithTheFontTheTextWillBeDrawnIn) {
  auto doc = document();
  setFont(*doc, "Helvetica", "", 9);
  std::string greek = "Συντήρηση εξοπλισμού γραφείου και επισκευή εκτυπωτών στο κεντρικό κατάστημα";
  std::vector<std::string> lines = splitText(*doc, greek, 78);
  EXPECT_EQ(doc->FontSizePt(), 9);
  EXPECT_FALSE(doc->UnicodeFontSelected());
  // Each line fits the wrapping width in the Unicode face it is drawn in.
  ASSERT_GE(lines.size(), 2u);
  // The cell keeps 1 mm of padding on each side, so a width of 78 leaves 76 for text; the small
  // excess allows for rounding.
  for (const std::string& line : lines) EXPECT_LE(stringWidth(*doc, line), 76.0001) << line;
  doc->SetXY(18, 40);
  multiCell(*doc, greek, "", "L", false, 78, 4.4);
  // multiCell must break the text into as many lines as splitText returned, each 4.4 mm high. This
  // lets callers work out a block's height before drawing it.
  EXPECT_NEAR(doc->GetY(), 40 + 4.4 * lines.size(), 1e-9);
}

TEST(TruncateToWidth, CutsTheLongestFittingRunAndAddsDots) {
  auto doc = document();
  setFont(*doc, "Helvetica", "", 10);
  EXPECT_EQ(truncateToWidth(*doc, "Short", 40), "Short");
  std::string longText = "Consulting services for the annual financial review";
  std::string cut = truncateToWidth(*doc, longText, 40);
  // Fatal, since the substr calls below need at least the three dots; the fourth byte shows that
  // some text was kept.
  ASSERT_GE(cut.size(), 4u);
  EXPECT_EQ(cut.substr(cut.size() - 3), "...");
  EXPECT_LE(stringWidth(*doc, cut), 40);
  std::string kept = cut.substr(0, cut.size() - 3);
  EXPECT_EQ(longText.rfind(kept, 0), 0u);
  // One more character would no longer fit, which proves the cut is the longest possible and not
  // merely short enough.
  EXPECT_GT(stringWidth(*doc, longText.substr(0, kept.size() + 1) + "..."), 40);
  // When not even the dots fit, they are returned all the same, so the result can be wider than
  // the width asked for.
  EXPECT_EQ(truncateToWidth(*doc, longText, 1), "...");
  // Cutting never splits a character.
  std::string greek = truncateToWidth(*doc, "Παπαδοπούλου Κωνσταντίνος", 20);
  EXPECT_EQ(greek.substr(greek.size() - 3), "...");
  EXPECT_LE(stringWidth(*doc, greek), 20);
  // Greek letters take two bytes each in UTF-8, so an odd count would mean half a letter was left.
  // This holds while the cut falls before the space between the names, which is a single byte.
  EXPECT_EQ(std::string(greek.substr(0, greek.size() - 3)).size() % 2, 0u);
}

TEST(NumericCell, ShrinksInQuarterPointsButNeverBelowFivePoints) {
  auto doc = document();
  doc->SetCompression(false);
  setFont(*doc, "Helvetica", "", 9);
  const std::string huge = "1,234,567,890,123,456,789,012,345,678.00";  // 40 characters
  ASSERT_EQ(huge.size(), 40u);
  doc->SetXY(100, 50);
  numericCell(*doc, "Courier", "", huge, 1, 9, 22, 6);
  EXPECT_EQ(doc->FontSizePt(), 9) << "the font comes back";
  doc->SetXY(100, 70);
  numericCell(*doc, "Courier", "", "12,345,678.00", 1, 9, 22, 6);
  doc->SetXY(100, 90);
  numericCell(*doc, "Courier", "B", "42.00", 1, 9, 22, 6);
  PdfFile pdf(render(*doc));
  testing::Word w5 = pdf.Find(huge);
  // Text is aligned to the right edge, 100 + 22 less 1 mm of padding, so a number too long for the
  // cell sticks out on the left.
  EXPECT_NEAR(w5.xMax, 121, 0.3);
  // Courier characters are 0.6 of the font size wide: 40 × 0.6 × 5 pt is 120 pt, about 42.3 mm.
  // That is twice the cell's room, yet the size stays at 5 pt.
  EXPECT_NEAR(w5.xMax - w5.xMin, 40 * 0.6 * 5 * kPtToMM, 0.3) << "drawn at 5 pt";
  testing::Word mid = pdf.Find("12,345,678.00");
  EXPECT_LE(mid.xMax - mid.xMin, 21.01) << "shrunk until it fits";
  // One quarter-point step changes 13 characters by 1.95 pt, about 0.69 mm. The width must lie
  // within one step of the 21 mm available; at 7.5 pt it is about 20.6 mm, while 7.75 pt would be
  // too wide.
  EXPECT_GT(mid.xMax - mid.xMin, 21 - 13 * 0.6 * 0.25 * kPtToMM - 0.01) << "but no further";
  testing::Word small = pdf.Find("42.00");
  EXPECT_NEAR(small.xMax - small.xMin, 5 * 0.6 * 9 * kPtToMM, 0.05) << "fits at 9 pt";
}

TEST(LabelledRate, ShowsLabelAndRateOrCutsTheLabelOrDropsIt) {
  auto doc = document();
  setFont(*doc, "Helvetica", "", 9);
  struct Case {
    const char* label;
    const char* rate;
    double w;
    // Null stands for a label that is cut, where the exact text depends on font widths and is
    // checked by its parts.
    const char* want;
  };
  // Blank labels count as none. In the 5 mm case the label is dropped but the rate stays whole,
  // although 12.5% needs about 5.3 mm even at 5 pt.
  const Case cases[] = {
      {"VAT", "15%", 20, "VAT 15%"},
      {"", "10%", 20, "10%"},
      {"   ", "10%", 20, "10%"},
      {"Goods and services tax (federal)", "5%", 20, nullptr},
      {"Goods and services tax", "12.5%", 5, "12.5%"},
  };
  for (const Case& c : cases) {
    std::string got = labelledRate(*doc, "Courier", "", c.label, c.rate, 9, c.w);
    EXPECT_EQ(doc->FontSizePt(), 9);
    // The helper changes fonts to measure, so both the writer and the tracked state must be back
    // at 9.
    EXPECT_EQ(stateFor(*doc).size, 9);
    if (c.want) {
      EXPECT_EQ(got, c.want) << c.label;
    } else {
      EXPECT_NE(got.find("... 5%"), std::string::npos) << got;
      EXPECT_EQ(got.rfind("Goods", 0), 0u) << got;
      // Measured at 5 pt, the smallest size a number cell shrinks to, because the label is cut
      // only as far as that size requires.
      setFont(*doc, "Courier", "", 5);
      EXPECT_LE(stringWidth(*doc, got), c.w - 1) << got;
    }
    // Undoes the Courier setting of the cut-label branch, so that the next case starts from the
    // same font.
    setFont(*doc, "Helvetica", "", 9);
  }
}

TEST(Logo, ScalesIntoTheBoxOfItsSizeAtTheImageResolution) {
  testing::TempDir dir;
  struct Case {
    int w, h, dpi;
    const char* size;
    double wantW, wantH;
  };
  // Images keep their proportions and are also enlarged: 100 pixels at 300 dpi is about 8.5 mm,
  // yet it fills the small box's 18 mm height. Wide images are limited by the width instead, 30 mm
  // for small and 60 mm for large. An unknown size name gives the small width.
  const Case cases[] = {
      {1000, 100, 0, "small", 30, 3},  {1000, 100, 0, "large", 60, 6},
      {100, 100, 0, "medium", 24, 24}, {100, 100, 300, "small", 18, 18},
      {40, 20, 0, "unknown", 30, 15},  {600, 300, 300, "large", 60, 30},
  };
  for (const Case& c : cases) {
    std::string path = writePng(dir / "logo.png", c.w, c.h, c.dpi, Color{200, 30, 30});
    auto doc = document();
    auto [w, h] = drawLogo(*doc, path, c.size);
    EXPECT_NEAR(w, c.wantW, 1e-6) << c.w << "x" << c.h << " " << c.size;
    EXPECT_NEAR(h, c.wantH, 1e-6) << c.w << "x" << c.h << " " << c.size;
    PdfFile pdf(render(*doc));
    // The logo's corner is at the 18 mm margins, so this samples its centre. A few levels of
    // colour difference are allowed.
    Rgb inside = pdf.PixelAt(1, 18 + w / 2, 18 + h / 2, 100);
    EXPECT_NEAR(inside.r, 200, 3);
    EXPECT_NEAR(inside.g, 30, 3);
  }
}

// Reusing image data by path or dimensions would show the earlier colour here. Going back to the
// first colour also catches data kept from two rounds before.
TEST(Logo, ALogoFileRewrittenInPlaceIsDrawnAsItNowIs) {
  testing::TempDir dir;
  // Same path, size and resolution; only the pixels change.
  for (Color c : {Color{200, 30, 30}, Color{30, 160, 60}, Color{200, 30, 30}}) {
    std::string path = writePng(dir / "logo.png", 40, 20, 0, c);
    auto doc = document();
    auto [w, h] = drawLogo(*doc, path, "small");
    PdfFile pdf(render(*doc));
    Rgb inside = pdf.PixelAt(1, 18 + w / 2, 18 + h / 2, 100);
    EXPECT_NEAR(inside.r, c.r, 3);
    EXPECT_NEAR(inside.g, c.g, 3);
  }
}

TEST(Logo, LogosDrawnOnSeveralThreadsAtOnceKeepTheirOwnPixels) {
  testing::TempDir dir;
  const Color colors[] = {{200, 30, 30}, {30, 60, 200}};
  std::string paths[] = {writePng(dir / "red.png", 40, 20, 0, colors[0]),
                         writePng(dir / "blue.png", 40, 20, 0, colors[1])};
  // Sized before the threads start, and each thread writes only its own element, so no lock is
  // needed; the results are read after the joins.
  std::vector<std::string> out(4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &out, &paths] {
      for (int round = 0; round < 6; ++round) {
        auto doc = newDocument(RenderContext{}, "Thread");
        // Each thread alternates between the two files, and neighbouring threads start on
        // different ones, so both images are in use at the same time.
        drawLogo(*doc, paths[(t + round) % 2], "small");
        auto bytes = finalize(*doc);
        if (bytes) out[t] = *bytes;
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < 4; ++t) {
    ASSERT_FALSE(out[t].empty()) << t;
    // The last round is number 5, so thread 0 ends on paths[1], the blue logo, and thread 1 on the
    // red one.
    Color want = colors[(t + 5) % 2];
    // The 40 by 20 image becomes 30 by 15 mm in the small box, so its centre lies 15 and 7.5 mm
    // from the margins.
    Rgb inside = PdfFile(out[t]).PixelAt(1, 18 + 15, 18 + 7.5, 100);
    EXPECT_NEAR(inside.r, want.r, 3) << t;
    EXPECT_NEAR(inside.b, want.b, 3) << t;
  }
}

TEST(Logo, UnreadableLogosLeaveTheDocumentWithoutOneAndLogAWarning) {
  testing::TempDir dir;
  auto log = logging::Setup(dir.path());
  ASSERT_TRUE(log) << log.error().message;
  std::ofstream(dir / "logo.webp") << "RIFF";
  std::ofstream(dir / "broken.png") << "not a png";
  for (fs::path path : {dir / "logo.webp", dir / "broken.png", dir / "missing.jpg"}) {
    auto doc = document();
    // A logo that cannot be read takes up no space and leaves no writer error, so the body can
    // still be drawn.
    EXPECT_EQ(drawLogo(*doc, path.string(), "small"), std::make_pair(0.0, 0.0));
    EXPECT_FALSE(doc->Failed()) << doc->ErrorText();
    setFont(*doc, "Helvetica", "", 10);
    cell(*doc, "Body", 40, 6);
    PdfFile pdf(render(*doc));
    EXPECT_NE(pdf.Text().find("Body"), std::string::npos);
  }
  auto doc = document();
  // A blank path means no logo was chosen, so it must not add a warning; the count below stays at
  // one for each of the three files.
  EXPECT_EQ(drawLogo(*doc, "   ", "small"), std::make_pair(0.0, 0.0));
  // Closed before reading, so that the log file is complete.
  log->close();
  std::string lines = readFile(log->logPath);
  size_t count = 0;
  for (size_t at = lines.find("WARN"); at != std::string::npos; at = lines.find("WARN", at + 1))
    ++count;
  EXPECT_EQ(count, 3u) << lines;
  EXPECT_NE(lines.find("logo could not be read — rendering the document without it"),
            std::string::npos)
      << lines;
  EXPECT_NE(lines.find("path=" + (dir / "logo.webp").string()), std::string::npos) << lines;
  EXPECT_NE(lines.find("err="), std::string::npos) << lines;
}

TEST(Furniture, FooterOnEveryPageCountsPagesAndShowsTheFooterText) {
  RenderContext ctx;
  ctx.company.name = "Northwind Studio";
  ctx.company.email = "billing@northwind.test";
  auto doc = document(ctx);
  // A new document already has its first page, so two more make three.
  for (int i = 0; i < 2; ++i) doc->AddPage();
  PdfFile pdf(render(*doc));
  EXPECT_EQ(pdf.CheckProblems(), "");
  ASSERT_EQ(pdf.Pages(), 3);
  for (int p = 1; p <= 3; ++p) {
    std::string text = pdf.PageText(p);
    // The total has to be right on page 1 as well, although the later pages are added after it.
    EXPECT_NE(text.find("Page " + std::to_string(p) + " / 3"), std::string::npos) << text;
    EXPECT_NE(text.find("Northwind Studio · billing@northwind.test"), std::string::npos) << text;
  }

  RenderContext custom;
  custom.footerOverride = "  Registered in England 01234567  ";
  auto other = document(custom);
  PdfFile second(render(*other));
  EXPECT_NE(second.Text().find("Registered in England 01234567"), std::string::npos);
  EXPECT_EQ(second.Text().find("Thank you"), std::string::npos);
}

TEST(Furniture, FooterDoesNotDisturbTheFontOfTextThatFlowsOntoTheNextPage) {
  auto doc = document();
  setFont(*doc, "Helvetica", "", 9);
  // The page breaks at 267 mm. Two lines of 4.4 mm reach 263.8, and a third would reach 268.2, so
  // the text moves to page 2 there.
  doc->SetY(255);
  // Wraps over the break line: the writer adds a page (running the footer)
  // in the middle of this Unicode text.
  multiCell(*doc, std::string(40, 'x') + " Ωmega " + std::string(400, 'y'), "", "L", false, 60,
            4.4);
  EXPECT_EQ(doc->PageNo(), 2);
  EXPECT_EQ(stateFor(*doc).family, "Helvetica");
  EXPECT_EQ(stateFor(*doc).size, 9);
  EXPECT_EQ(doc->FontSizePt(), 9);
}

TEST(Furniture, PaymentDetailsBoxHasAnAccentBarAndBreaksAsOneBlock) {
  auto doc = document();
  const Color accent{0, 128, 96};
  doc->SetY(60);
  drawPaymentDetails(*doc, "Bank: First Example Bank\nIBAN: GB00 TEST 0000 0000 0000 00", accent);
  double end = doc->GetY();
  doc->SetY(250);
  // From 250 the block needs 8 mm of gap, 4 for the label and 3 × 4.5 for the lines, reaching
  // 275.5 mm, so all of it moves to the next page.
  drawPaymentDetails(*doc, "Line one\nLine two\nLine three", accent);
  EXPECT_EQ(doc->PageNo(), 2) << "a block that would cross 267 mm starts a new page";
  PdfFile pdf(render(*doc));
  std::string first = pdf.PageText(1);
  EXPECT_NE(first.find("PAYMENT DETAILS"), std::string::npos) << first;
  EXPECT_NE(first.find("IBAN: GB00 TEST 0000 0000 0000 00"), std::string::npos) << first;
  EXPECT_NE(pdf.PageText(2).find("Line three"), std::string::npos);
  // The box starts 8 mm below the 60 set above; the label takes 4 mm and two lines take 4.5 each,
  // ending at 81.
  EXPECT_NEAR(end, 68 + 4 + 2 * 4.5, 1e-9);
  testing::Word label = pdf.Find("PAYMENT", 1);
  EXPECT_NEAR(label.xMin, 22, 0.3) << "text starts right of the bar";
  // The bar starts at the 18 mm margin, and a height of 75 lies within the box's 68 to 81 mm. Its
  // fill is solid, so the colour is compared exactly.
  Rgb bar = pdf.PixelAt(1, 18.4, 75, 300);
  EXPECT_EQ(bar.r, 0);
  EXPECT_EQ(bar.g, 128);
  EXPECT_EQ(bar.b, 96);
}

TEST(Finalize, ReportsWriterAndOutputFailures) {
  auto doc = document();
  setFont(*doc, "Helvetica", "", 9);
  cell(*doc, "Ωmega", 40, 6);
  // The Unicode face is loaded on demand, and the Greek letter above is what triggers it.
  EXPECT_TRUE(stateFor(*doc).loaded);
  auto ok = finalize(*doc);
  ASSERT_TRUE(ok) << ok.error().message;
  // Writing is allowed once; a second call reports an error and does not return the bytes again.
  auto again = finalize(*doc);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message, "write pdf: the document is already written");

  auto broken = document();
  // The unknown font sets an error on the document without stopping the test, and finalize is
  // where it comes out. The prefix "render pdf" tells it apart from the "write pdf" failure above.
  setFont(*broken, "Fantasy", "", 9);
  auto failed = finalize(*broken);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "render pdf: undefined font: fantasy");
}

TEST(Toolkit, DocumentsRenderedOnSeveralThreadsKeepTheirOwnFontState) {
  std::vector<std::string> out(6);
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([t, &out] {
      for (int round = 0; round < 5; ++round) {
        auto doc = newDocument(RenderContext{}, "Thread");
        // Sizes run from 8 to 13 and the families alternate, so font state leaking in from another
        // thread would differ from what this one set.
        double size = 8 + t;
        setFont(*doc, t % 2 ? "Courier" : "Helvetica", "", size);
        // The Greek word makes each document switch to the Unicode face and back, and the number
        // shows whose text it is.
        cell(*doc, "Κείμενο " + std::to_string(t), 80, 6);
        if (doc->FontSizePt() != size || doc->UnicodeFontSelected()) return;
        auto bytes = finalize(*doc);
        if (bytes) out[t] = *bytes;
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < 6; ++t) {
    ASSERT_FALSE(out[t].empty()) << t;
    PdfFile pdf(out[t]);
    EXPECT_NE(pdf.Text().find("Κείμενο " + std::to_string(t)), std::string::npos);
  }
}

}  // namespace
}  // namespace ledgora::pdf
