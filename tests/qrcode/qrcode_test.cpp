/*
 * Tests the QR encoder from two sides: the structure of the matrix it returns, and whether an
 * independent reader gets the same bytes back. For the round trip a payment becomes a payload, the
 * payload a matrix, the matrix a PNG file, and zbarimg turns the picture into bytes again. That
 * test is skipped where zbarimg is not on the PATH; the structural tests need no outside program.
 */
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <png.h>

#include "paymentcode/paymentcode.h"
#include "qrcode/qrcode.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace ledgora::qrcode {
namespace {

// The size of a scanned picture: what zbarimg reads reliably.
constexpr int kPixelsPerModule = 4;
// The QR standard asks for this margin, which lets a reader tell the symbol from its surroundings.
constexpr int kQuietZone = 4;  // modules of light on every side

// Returns the first match on the PATH, or an empty string. For "a:b" the entries start at 0 and 2,
// and the next start, 4, is past the size of 3 and ends the loop. An empty entry leaves the
// candidate without a parent folder and is passed over, so the current folder is not searched.
std::string findOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    auto candidate = std::filesystem::path(dirs.substr(start, end - start)) / program;
    if (!candidate.parent_path().empty() && std::filesystem::exists(candidate)) return candidate;
    start = end + 1;
  }
  return "";
}

// Starts from an all-light picture and paints the dark modules, so the margin needs no code of its
// own. A 21-module code gives (21 + 8) × 4 = 116 pixels a side. The function returns void because
// ASSERT_TRUE needs that.
void writePng(const Matrix& m, const std::filesystem::path& file) {
  int side = (m.size + 2 * kQuietZone) * kPixelsPerModule;
  std::vector<unsigned char> pixels(static_cast<size_t>(side) * side, 255);
  for (int y = 0; y < m.size; ++y) {
    for (int x = 0; x < m.size; ++x) {
      if (!m.Dark(x, y)) continue;
      for (int dy = 0; dy < kPixelsPerModule; ++dy) {
        for (int dx = 0; dx < kPixelsPerModule; ++dx) {
          // Module (0, 0) covers pixels 16 to 19 both ways, just inside the margin.
          int px = (x + kQuietZone) * kPixelsPerModule + dx;
          int py = (y + kQuietZone) * kPixelsPerModule + dy;
          pixels[static_cast<size_t>(py) * side + px] = 0;
        }
      }
    }
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = side;
  image.height = side;
  image.format = PNG_FORMAT_GRAY;
  ASSERT_TRUE(png_image_write_to_file(&image, file.c_str(), 0, pixels.data(), side, nullptr))
      << image.message;
}

paymentcode::Payment euroInvoice() {
  return paymentcode::Payment{"EUR",         "DE89370400440532013000", "COBADEFFXXX",
                              "Muster GmbH", *decimal::Parse("12.34"), "INV-0042"};
}

// A finder pattern: a dark 7×7 ring, a light ring inside, a dark 3×3 core.
bool finderAt(const Matrix& m, int left, int top) {
  for (int y = 0; y < 7; ++y) {
    for (int x = 0; x < 7; ++x) {
      bool ring = x == 0 || y == 0 || x == 6 || y == 6;
      bool core = x >= 2 && x <= 4 && y >= 2 && y <= 4;
      // Light modules must match as well as dark ones, or a solid dark block would pass.
      if (m.Dark(left + x, top + y) != (ring || core)) return false;
    }
  }
  return true;
}

TEST(QrEncode, MakesASquareWithFinderPatternsInThreeCornersAndGrowsWithCorrection) {
  auto m = Encode("BCD\n002\n1\nSCT", Correction::M);
  ASSERT_TRUE(m) << m.error().message;
  ASSERT_GE(m->size, 21);
  EXPECT_EQ((m->size - 17) % 4, 0) << "a QR code is 17 + 4 × version modules wide";
  EXPECT_EQ(m->modules.size(), static_cast<size_t>(m->size) * m->size);
  EXPECT_TRUE(finderAt(*m, 0, 0));
  EXPECT_TRUE(finderAt(*m, m->size - 7, 0));
  EXPECT_TRUE(finderAt(*m, 0, m->size - 7));
  EXPECT_FALSE(finderAt(*m, m->size - 7, m->size - 7));
  // The module that is always dark, above the lower left finder.
  EXPECT_TRUE(m->Dark(8, m->size - 8));

  // Lower-case letters have no denser QR mode than bytes, so both codes hold the same data and
  // differ in size through the correction alone.
  std::string text(120, 'x');
  auto low = Encode(text, Correction::L);
  auto high = Encode(text, Correction::H);
  ASSERT_TRUE(low && high);
  EXPECT_LT(low->size, high->size);
}

TEST(QrEncode, TheLongestPaymentCodeFitsVersion13AtLevelM) {
  // The payment code's limit of 331 bytes is what version 13 (69 modules)
  // holds at level M.
  auto m = Encode(std::string(paymentcode::kMaxPayloadBytes, 'A'), Correction::M);
  ASSERT_TRUE(m) << m.error().message;
  // 17 + 4 × 13 = 69. A run of "A" would also fit the denser alphanumeric mode and then a smaller
  // code, so this size shows the text is held as bytes.
  EXPECT_EQ(m->size, 69);
}

TEST(QrEncode, RefusesNothingAndMoreThanAnyCodeHolds) {
  struct Case {
    std::string text;
    std::string message;
  };
  // The largest code holds 2953 bytes at the lowest correction level, so 3000 fit at no level.
  const Case cases[] = {
      {"", "a QR code needs something to hold"},
      {std::string(3000, 'x'), "3000 bytes are more than a QR code can hold"},
  };
  for (const auto& c : cases) {
    auto m = Encode(c.text, Correction::M);
    ASSERT_FALSE(m);
    EXPECT_EQ(m.error().kind, ErrorKind::Invalid);
    EXPECT_EQ(m.error().message, c.message);
  }
}

TEST(QrEncode, ZbarimgReadsBackEveryPaymentCodeByteForByte) {
  std::string zbarimg = findOnPath("zbarimg");
  if (zbarimg.empty()) GTEST_SKIP() << "zbarimg (zbar-tools) is not installed";
  // Applies a change to a fresh copy, so each case differs from euroInvoice just in the fields it
  // names.
  auto with = [](auto change) {
    paymentcode::Payment p = euroInvoice();
    change(p);
    return p;
  };
  // The cases stretch the payload in different ways: a long amount, a long accented name without a
  // BIC, symbols in the invoice number, and several scripts in one name.
  const paymentcode::Payment payments[] = {
      euroInvoice(),
      with([](paymentcode::Payment& p) { p.amountDue = *decimal::Parse("999999999.99"); }),
      with([](paymentcode::Payment& p) {
        p.accountHolder =
            "Société Générale d'Équipements Électriques et Mécaniques de Précision "
            "Industrielles à Lyon";
        p.bic = "";
      }),
      with([](paymentcode::Payment& p) { p.invoiceNumber = "Rechnung Nr. Ä-Ö-Ü/ß €"; }),
      with([](paymentcode::Payment& p) { p.accountHolder = "Zoë 日本 Ελλάδα"; }),
  };
  testing::TempDir dir;
  int n = 0;
  for (const auto& payment : payments) {
    auto payload = paymentcode::EpcPayload(payment);
    ASSERT_TRUE(payload) << payload.error().message;
    SCOPED_TRACE(*payload);
    auto m = Encode(*payload, Correction::M);
    ASSERT_TRUE(m) << m.error().message;
    auto file = dir / ("code" + std::to_string(n++) + ".png");
    writePng(*m, file);
    // -Sbinary hands over the bytes as they are; without it zbar guesses a
    // character set and converts the text it thinks it recognises.
    auto read = testing::RunProcess({zbarimg, "--raw", "-q", "-Sbinary", file.string()});
    ASSERT_EQ(read.exitStatus, 0) << read.err;
    std::string decoded = read.out;
    // zbarimg ends each symbol with a line feed of its own; a payload never does.
    if (!decoded.empty() && decoded.back() == '\n') decoded.pop_back();
    // The comparison is with the payload, not the payment, so it tests the picture and not how
    // EpcPayload lays out the fields.
    EXPECT_EQ(decoded, *payload);
  }
}

}  // namespace
}  // namespace ledgora::qrcode
