// Broken and oversized logos, through the whole invoice: each must leave a
// sound document without the logo and a warning in the log.
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "logging/logging.h"
#include "pdf/invoice.h"
#include "pdf_tools.h"

namespace ledgora::pdf {
namespace {

namespace fs = std::filesystem;
using testing::PdfFile;

const fs::path kData = fs::path(LEDGORA_SOURCE_DIR) / "tests/pdf/testdata";

// Binary mode keeps the image bytes unchanged. A file that cannot be opened gives an empty string
// and no error here.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// PNG stores its integers with the high byte first, so the shift runs from 24 down to 0: 40
// becomes 00 00 00 28.
void be32(std::string& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out += char((v >> s) & 0xFF);
}

// GIF stores its sizes with the low byte first: 10001 is 0x2711 and is written as 11 27.
void le16(std::string& out, uint16_t v) {
  out += char(v & 0xFF);
  out += char(v >> 8);
}

// The length field counts the data alone, while the checksum covers the type and the data, so the
// two are joined before crc32 runs. An empty chunk still takes 12 bytes: length, type and
// checksum.
std::string pngChunk(const char* type, const std::string& data) {
  std::string body = type + data;
  std::string out;
  be32(out, uint32_t(data.size()));
  out += body;
  be32(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
  return out;
}

// A black PNG, 8 bits a sample, of colour type 0 (grey), 2 (RGB) or 6
// (RGBA), whose compressed data holds `rowsInData` rows (fewer than the
// height: a stream that stops short).
std::string png(uint32_t w, uint32_t h, int colorType, uint32_t rowsInData) {
  const int channels = colorType == 6 ? 4 : colorType == 2 ? 3 : 1;
  // The extra byte in front is the row's filter type, 0 for none. An RGB row 40 pixels wide is
  // therefore 1 + 40 * 3 = 121 bytes.
  std::string row(1 + size_t(w) * channels, '\0');
  z_stream zs{};
  deflateInit(&zs, 1);
  std::string idat;
  char buf[65536];
  // One pass more than there are rows: the last feeds no input and finishes the stream. A picture
  // with too few rows thus still has a complete zlib stream, and the shortage shows only when rows
  // are counted. For png(40, 40, 2, 20) that is 2420 bytes where 4840 are due.
  for (uint32_t y = 0; y <= rowsInData; ++y) {
    bool last = y == rowsInData;
    zs.next_in = reinterpret_cast<Bytef*>(row.data());
    zs.avail_in = last ? 0 : uInt(row.size());
    int rc;
    // A full output buffer may mean that deflate holds more, so it is called again. The last pass
    // goes on until Z_STREAM_END, or the stream would lack its end.
    do {
      zs.next_out = reinterpret_cast<Bytef*>(buf);
      zs.avail_out = sizeof buf;
      rc = deflate(&zs, last ? Z_FINISH : Z_NO_FLUSH);
      idat.append(buf, sizeof buf - zs.avail_out);
    } while (zs.avail_out == 0 || (last && rc != Z_STREAM_END));
  }
  deflateEnd(&zs);
  std::string ihdr;
  be32(ihdr, w);
  be32(ihdr, h);
  ihdr += char(8);
  ihdr += char(colorType);
  // Compression method, filter method and interlace, where zero means deflate, the standard
  // filters and no interlacing.
  ihdr += std::string(3, '\0');
  return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) + pngChunk("IDAT", idat) +
         pngChunk("IEND", "");
}

// A GIF with a two-colour table and one frame of w × h; `rest` follows the
// frame's descriptor (its pixel data, the trailer, or nothing).
std::string gif(uint16_t w, uint16_t h, const std::string& rest) {
  std::string out = "GIF89a";
  le16(out, w);
  le16(out, h);
  // 0x80 announces a global colour table of two entries; the background index and the aspect ratio
  // follow. The explicit lengths here and below keep the zero bytes, at which a plain C string
  // would stop.
  out += std::string("\x80\0\0", 3);
  out += std::string("\0\0\0\xff\xff\xff", 6);
  out += ',';
  le16(out, 0);
  le16(out, 0);
  le16(out, w);
  le16(out, h);
  out += '\0';
  return out + rest;
}

const std::string kOnePixel("\x02\x02\x44\x01\x00;", 6);  // code size, one block, end

// The JPEG fixture with another size written into its frame header.
std::string jpegClaiming(uint16_t w, uint16_t h) {
  std::string bytes = slurp(kData / "quadrants.jpg");
  // From the marker, the height is 5 bytes on: 2 for the marker, 2 for the segment length, 1 for
  // the sample precision. The width follows it, both with the high byte first, so 8000 goes in as
  // 1F 40. The scan data stays that of the small fixture, so just the claimed size is huge.
  size_t sof = bytes.find("\xFF\xC0");
  EXPECT_NE(sof, std::string::npos);
  bytes[sof + 5] = char(h >> 8);
  bytes[sof + 6] = char(h & 0xFF);
  bytes[sof + 7] = char(w >> 8);
  bytes[sof + 8] = char(w & 0xFF);
  return bytes;
}

// Works on its own copy, so one fixture can serve several cases. `keep` must not exceed the size,
// since resize would then pad with zero bytes.
std::string cut(std::string bytes, size_t keep) {
  bytes.resize(keep);
  return bytes;
}

RenderContext contextWithLogo(const std::string& path) {
  RenderContext ctx;
  ctx.company.name = "Northwind Studio Ltd";
  ctx.company.logoPath = path;
  ctx.dateFormat = "DD/MM/YYYY";
  ctx.logoSize = "large";
  return ctx;
}

invoices::Detail invoice() {
  invoices::Detail d;
  d.invoice.number = "INV-7";
  d.invoice.customerName = "Acme Widgets GmbH";
  d.invoice.issueDate = "2024-05-01";
  d.invoice.dueDate = "2024-05-15";
  d.invoice.currencyCode = "EUR";
  invoices::Line l;
  l.description = "Consulting";
  l.quantity = "1";
  l.unitPrice = "10";
  l.lineTotal = "10";
  d.lines.push_back(l);
  return d;
}

// A failed render is recorded with the logo's path, and an empty file is returned in place of the
// missing bytes.
PdfFile renderWithLogo(const std::string& path) {
  auto out = RenderInvoice(contextWithLogo(path), invoice());
  EXPECT_TRUE(out) << path << ": " << out.error().message;
  return PdfFile(out ? *out : std::string());
}

// Renders one invoice per broken logo and checks each document at once, then reads the log a
// single time and matches its warnings to the cases. The log has to be set up before the first
// render for the warnings to reach the file.
TEST(InvoiceLogo, AnyLogoThatCannotBeFullyReadOrIsAbsurdlyLargeIsLeftOutWithAWarning) {
  testing::TempDir dir;
  auto log = logging::Setup(dir / "log");
  ASSERT_TRUE(log) << log.error().message;
  const std::string plainPng = slurp(kData / "quadrants_plain.png");
  const std::string jpeg = slurp(kData / "quadrants.jpg");
  struct Case {
    const char* file;
    std::string bytes;
    const char* reason;  // in the logged error
  };
  // Cutting 12 bytes removes a whole empty IEND chunk, so the file ends neatly between chunks; the
  // last 2 bytes of the JPEG are its end marker. 10001 is one more than the width accepted in the
  // test below. 4000 x 4000 RGBA has sides well under that, but needs 64,000,000 bytes once
  // unpacked.
  const Case cases[] = {
      {"cut-between-chunks.png", cut(plainPng, plainPng.size() - 12), "truncated"},
      {"cut-inside-data.png", cut(plainPng, plainPng.size() / 2), "truncated"},
      {"rows-stop-short.png", png(40, 40, 2, 20), "corrupt or truncated"},
      {"too-wide.png", png(10001, 1, 0, 1), "size 10001x1 not supported"},
      {"over-50mb.png", png(4000, 4000, 6, 4000), "size 4000x4000 not supported"},
      {"no-frame.gif", std::string("GIF89a\x01\0\x01\0\x80\0\0\0\0\0\xff\xff\xff;", 20),
       "no image"},
      {"cut-after-descriptor.gif", gif(1, 1, ""), "read GIF"},
      {"zero-wide.gif", gif(0, 1, kOnePixel), "read GIF"},
      {"too-wide.gif", gif(10001, 1, kOnePixel), "size 10001x1 not supported"},
      {"huge.jpg", jpegClaiming(65535, 65535), "size 65535x65535 not supported"},
      {"over-50mb.jpg", jpegClaiming(8000, 8000), "size 8000x8000 not supported"},
      {"cut-in-scan.jpg", cut(jpeg, jpeg.size() * 2 / 3), "truncated"},
      {"no-end-marker.jpg", cut(jpeg, jpeg.size() - 2), "truncated"},
      {"cut-in-header.jpg", cut(jpeg, 40), "truncated"},
  };
  for (const Case& c : cases) {
    fs::path path = dir / c.file;
    std::ofstream(path, std::ios::binary) << c.bytes;
    PdfFile pdf = renderWithLogo(path.string());
    EXPECT_EQ(pdf.CheckProblems(), "") << c.file;
    EXPECT_EQ(pdf.Images().size(), 0u) << c.file;
    testing::Word name = pdf.Find("Northwind");
    // Without a logo the name starts between 17.5 and 20.5 mm. The test below wants more than 21
    // mm with a logo, so the two outcomes cannot be confused.
    EXPECT_NEAR(name.yMin, 19, 1.5) << c.file << ": the company block starts at the top margin";
  }
  // The log is closed before it is read back, so that no buffered line is missed.
  log->close();
  std::istringstream lines(slurp(log->logPath));
  std::vector<std::string> warnings;
  for (std::string line; std::getline(lines, line);)
    if (line.find("logo could not be read — rendering the document without it") !=
        std::string::npos)
      warnings.push_back(line);
  std::string all;
  for (const std::string& w : warnings) all += w + "\n";
  // Equal counts rule out a second warning for the same logo as well as a missing one. The loop
  // below then ties the warnings to their files.
  EXPECT_EQ(warnings.size(), std::size(cases)) << all;
  for (const Case& c : cases) {
    bool found = false;
    // Path and reason must stand in the same line; a reason logged for another file does not
    // count.
    for (const std::string& w : warnings)
      found |= w.find((dir / c.file).string()) != std::string::npos &&
               w.find(c.reason) != std::string::npos;
    EXPECT_TRUE(found) << c.file << " with \"" << c.reason << "\" in\n" << all;
  }
}

// The counterpart of the test above: it keeps the limits from being tightened so far that good
// logos are dropped.
TEST(InvoiceLogo, SoundLogosOfEachKindAreDrawnAboveTheCompanyBlock) {
  testing::TempDir dir;
  // The 10000-pixel PNG sits just inside the width limit. pixel.gif has the same pixel data as the
  // rejected zero-wide one, so the width alone decides there. Bytes after the JPEG's end marker
  // are accepted, whereas a missing marker is not.
  const std::pair<const char*, std::string> cases[] = {
      {"plain.png", slurp(kData / "quadrants_plain.png")},
      {"made.png", png(40, 40, 2, 40)},
      {"wide.png", png(10000, 1, 0, 1)},
      {"quadrants.gif", slurp(kData / "quadrants.gif")},
      {"pixel.gif", gif(1, 1, kOnePixel)},
      {"quadrants.jpg", slurp(kData / "quadrants.jpg")},
      {"quadrants_cmyk.jpg", slurp(kData / "quadrants_cmyk.jpg")},
      {"trailing-bytes.jpg", slurp(kData / "quadrants.jpg") + "trailing"},
  };
  for (const auto& [file, bytes] : cases) {
    fs::path path = dir / file;
    std::ofstream(path, std::ios::binary) << bytes;
    PdfFile pdf = renderWithLogo(path.string());
    EXPECT_EQ(pdf.CheckProblems(), "") << file;
    EXPECT_EQ(pdf.Images().size(), 1u) << file;
    EXPECT_GT(pdf.Find("Northwind").yMin, 21) << file << ": below the logo";
  }
}

}  // namespace
}  // namespace ledgora::pdf
