// JPEG: passed through after its segments are read, but for CMYK, which
// is decoded to RGB: archival documents declare an sRGB output intent, and
// CMYK under it is not allowed.
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fmt/format.h>
#include <jpeglib.h>

#include "pdf/image.h"
#include "pdf/image_bytes.h"

namespace ledgora::pdf {
namespace {

// What a JPEG's segments say, gathered while walking them.
struct JpegFacts {
  bool frame = false, quant = false, adobe = false;
  int precision = 0, components = 0;
  uint32_t width = 0, height = 0;
  uint8_t ids[4] = {0, 0, 0, 0};
  double jfifX = 0, jfifY = 0, exifX = 0, exifY = 0;
};

Status readFrame(JpegFacts& f, uint8_t marker, const uint8_t* d, size_t dl) {
  if (f.frame) return Fail("JPEG file has more than one frame header");
  // Baseline, extended and progressive Huffman coding are what PDF viewers
  // decode; lossless, hierarchical and arithmetic coding are not.
  if (marker != 0xC0 && marker != 0xC1 && marker != 0xC2)
    return Fail(fmt::format("JPEG coding {:02X} not supported", marker));
  if (dl < 6) return Fail("JPEG frame header is damaged");
  f.precision = d[0];
  f.height = be16(d + 1);
  f.width = be16(d + 3);
  f.components = d[5];
  if (f.components < 1 || f.components > 4 || dl != 6 + 3 * size_t(f.components))
    return Fail("JPEG frame header is damaged");
  for (int i = 0; i < f.components; ++i) {
    const uint8_t* c = d + 6 + 3 * i;
    int hs = c[1] >> 4, vs = c[1] & 15;
    if (hs < 1 || hs > 4 || vs < 1 || vs > 4 || c[2] > 3)
      return Fail("JPEG frame header is damaged");
    f.ids[i] = c[0];
  }
  f.frame = true;
  return Ok();
}

Status readTables(uint8_t marker, const uint8_t* d, size_t dl) {
  for (size_t off = 0; off < dl;) {
    uint8_t head = d[off];
    size_t size;
    if (marker == 0xDB) {  // quantisation: 64 entries of one or two bytes
      if ((head >> 4) > 1 || (head & 15) > 3) return Fail("JPEG quantisation table is damaged");
      size = 1 + 64 * size_t((head >> 4) + 1);
    } else {  // Huffman: 16 code counts, then the values
      if ((head >> 4) > 1 || (head & 15) > 3 || off + 17 > dl)
        return Fail("JPEG Huffman table is damaged");
      size_t values = 0;
      for (int i = 1; i <= 16; ++i) values += d[off + i];
      if (values > 256) return Fail("JPEG Huffman table is damaged");
      size = 17 + values;
    }
    if (off + size > dl) return Fail("JPEG table is damaged");
    off += size;
  }
  return Ok();
}

Status readScanHeader(const JpegFacts& f, const uint8_t* d, size_t dl) {
  if (!f.frame) return Fail("JPEG image data comes before its frame header");
  int n = dl > 0 ? d[0] : 0;
  if (n < 1 || n > 4 || dl != 4 + 2 * size_t(n)) return Fail("JPEG scan header is damaged");
  for (int i = 0; i < n; ++i)
    if (std::find(f.ids, f.ids + f.components, d[1 + 2 * i]) == f.ids + f.components)
      return Fail("JPEG scan names a component the frame lacks");
  return Ok();
}

void readJfif(JpegFacts& f, const uint8_t* d, size_t dl) {
  if (dl < 12 || std::memcmp(d, "JFIF\0", 5) != 0) return;
  int units = d[7];
  double x = be16(d + 8), y = be16(d + 10);
  if (units == 1) f.jfifX = x, f.jfifY = y;
  if (units == 2) f.jfifX = x * 2.54, f.jfifY = y * 2.54;
}

void readExif(JpegFacts& f, const uint8_t* d, size_t dl) {
  if (dl < 14 || std::memcmp(d, "Exif\0\0", 6) != 0) return;
  const uint8_t* t = d + 6;
  size_t tl = dl - 6;
  bool le = t[0] == 'I';
  auto u16 = [&](size_t o) -> uint32_t {
    return o + 2 > tl ? 0 : le ? (t[o] | (t[o + 1] << 8)) : be16(t + o);
  };
  auto u32 = [&](size_t o) -> uint32_t {
    return o + 4 > tl ? 0
           : le       ? (t[o] | (t[o + 1] << 8) | (t[o + 2] << 16) | (uint32_t(t[o + 3]) << 24))
                      : be32(t + o);
  };
  size_t ifd = u32(4);
  uint32_t count = u16(ifd);
  double xr = 0, yr = 0;
  int unit = 2;
  for (uint32_t i = 0; i < count && ifd + 2 + (i + 1) * 12 <= tl; ++i) {
    size_t e = ifd + 2 + i * 12;
    uint32_t tag = u16(e);
    if (tag == 0x011A || tag == 0x011B) {
      size_t off = u32(e + 8);
      uint32_t num = u32(off), den = u32(off + 4);
      if (den) (tag == 0x011A ? xr : yr) = double(num) / den;
    } else if (tag == 0x0128) {
      unit = int(u16(e + 8));
    }
  }
  double scale = unit == 3 ? 2.54 : unit == 2 ? 1 : 0;
  f.exifX = xr * scale;
  f.exifY = yr * scale;
}

// Skips entropy-coded data, where 0xFF is followed by a stuffed zero or a
// restart marker; returns the offset of the marker that ends it, or n.
size_t skipScanData(const uint8_t* p, size_t pos, size_t n) {
  for (; pos + 1 < n; ++pos) {
    if (p[pos] != 0xFF) continue;
    uint8_t next = p[pos + 1];
    if (next != 0x00 && next != 0xFF && !(next >= 0xD0 && next <= 0xD7)) return pos;
  }
  return n;
}

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = {};
};

void onJpegError(j_common_ptr info) {
  auto* err = reinterpret_cast<JpegError*>(info->err);
  info->err->format_message(info, err->message);
  std::longjmp(err->jump, 1);
}

// The ink of each pixel as the screen colour it makes, the way viewers
// show CMYK without a profile. Adobe's files store the ink inverted.
void cmykRowToRgb(const uint8_t* in, uint8_t* out, size_t pixels, bool inverted) {
  for (size_t i = 0; i < pixels; ++i, in += 4, out += 3) {
    unsigned k = inverted ? in[3] : 255u - in[3];
    for (int c = 0; c < 3; ++c) {
      unsigned paper = inverted ? in[c] : 255u - in[c];
      out[c] = uint8_t((paper * k + 127) / 255);
    }
  }
}

// Everything libjpeg touches stays in plain locals and buffers allocated
// before decoding starts, so its long jump on an error skips no destructor.
Status decodeCmyk(std::string_view bytes, bool inverted, uint32_t width, uint32_t height,
                  std::vector<uint8_t>& rgb) {
  jpeg_decompress_struct info{};
  JpegError err{};
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = onJpegError;
  err.mgr.output_message = [](j_common_ptr) {};
  std::vector<uint8_t> row(size_t(width) * 4);
  rgb.assign(size_t(width) * height * 3, 0);
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&info);
    return Fail(fmt::format("CMYK JPEG: {}", err.message));
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()),
               static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_CMYK;
  jpeg_start_decompress(&info);
  if (info.output_width != width || info.output_height != height || info.output_components != 4) {
    jpeg_destroy_decompress(&info);
    return Fail("CMYK JPEG: the image data disagrees with its header");
  }
  while (info.output_scanline < info.output_height) {
    JSAMPROW rows[1] = {row.data()};
    size_t y = info.output_scanline;
    jpeg_read_scanlines(&info, rows, 1);
    cmykRowToRgb(row.data(), rgb.data() + y * width * 3, width, inverted);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return {};
}

}  // namespace

// JPEG goes into the PDF as it is, so instead of decoding pixels every
// segment is walked from the start-of-image to the end-of-image marker: a
// file cut short, a damaged table or a frame that claims an absurd size is
// refused here rather than handed to a viewer.
Result<ImageData> ReadJPEG(std::string_view bytes, Deflater& deflater) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const size_t n = bytes.size();
  if (n < 4 || p[0] != 0xFF || p[1] != 0xD8) return Fail("not a JPEG file");
  JpegFacts f;
  bool scanned = false;
  size_t pos = 2, end = 0;
  while (end == 0) {
    if (pos >= n) return Fail("truncated JPEG file");
    if (p[pos] != 0xFF) return Fail("corrupt JPEG file");
    while (pos < n && p[pos] == 0xFF) ++pos;  // fill bytes
    if (pos >= n) return Fail("truncated JPEG file");
    const uint8_t marker = p[pos++];
    if (marker == 0xD9) {
      end = pos;
      break;
    }
    if (marker == 0x01) continue;
    if (marker == 0x00 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7))
      return Fail("corrupt JPEG file");
    if (pos + 2 > n) return Fail("truncated JPEG file");
    const size_t len = be16(p + pos);
    if (len < 2) return Fail("corrupt JPEG file");
    if (pos + len > n) return Fail("truncated JPEG file");
    const uint8_t* d = p + pos + 2;
    const size_t dl = len - 2;
    pos += len;
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      TRY(readFrame(f, marker, d, dl));
    } else if (marker == 0xC4 || marker == 0xDB) {
      TRY(readTables(marker, d, dl));
      f.quant |= marker == 0xDB;
    } else if (marker == 0xDA) {
      TRY(readScanHeader(f, d, dl));
      pos = skipScanData(p, pos, n);
      scanned = true;
    } else if (marker == 0xE0) {
      readJfif(f, d, dl);
    } else if (marker == 0xE1) {
      readExif(f, d, dl);
    } else if (marker == 0xEE && dl >= 5 && std::memcmp(d, "Adobe", 5) == 0) {
      f.adobe = true;
    }
  }
  if (!f.frame) return Fail("JPEG file has no frame header");
  if (!f.quant || !scanned) return Fail("JPEG file has no image data");
  if (f.precision != 8) return Fail(fmt::format("JPEG precision {} not supported", f.precision));
  TRY(checkSize("JPEG", f.width, f.height, uint64_t(f.components)));
  ImageData img;
  img.filter = "/DCTDecode";
  img.width = int(f.width);
  img.height = int(f.height);
  switch (f.components) {
    case 1:
      img.colorSpace = "/DeviceGray";
      break;
    case 3:
      img.colorSpace = "/DeviceRGB";
      break;
    case 4: {
      std::vector<uint8_t> rgb;
      TRY(decodeCmyk(bytes, f.adobe, f.width, f.height, rgb));
      img.colorSpace = "/DeviceRGB";
      img.filter = "/FlateDecode";
      img.data = deflateSamples(rgb.data(), rgb.size(), deflater);
      break;
    }
    default:
      return Fail(fmt::format("JPEG with {} components not supported", f.components));
  }
  if (f.jfifX > 0 && f.jfifY > 0)
    setDpi(img, f.jfifX, f.jfifY);
  else
    setDpi(img, f.exifX, f.exifY);
  // Anything after the end marker is not the image's.
  if (f.components != 4) img.data.assign(bytes.data(), end);
  return img;
}

}  // namespace ledgora::pdf
