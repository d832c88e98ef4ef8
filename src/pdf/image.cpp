/*
 * Turns PNG, GIF and JPEG bytes into ImageData, the pieces of a PDF image object. DecodeImage
 * picks the reader by type name. Compressed data is kept where PDF can decode it: a JPEG is only
 * scanned for size, colours and resolution, and a plain PNG passes its IDAT bytes through. Other
 * PNGs and GIFs are unpacked to 8-bit samples, filtered row by row in pngFilter and deflated
 * again, with decodeParms telling the PDF reader how to undo that. Problems in the input come back
 * as a failed Result.
 */
#include "pdf/image.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fmt/format.h>
#include <gif_lib.h>
#include <png.h>

#include "base/text.h"
#include "pdf/flate.h"

namespace ledgora::pdf {
namespace {

uint32_t be32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
uint16_t be16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }

std::string hexBytes(const uint8_t* p, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  s.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

// Predictor 15 means that each row starts with a byte naming its own PNG filter. The three numbers
// must match the rows exactly, because the PDF reader works out the row length from them.
std::string predictorParms(int colors, int bpc, int columns) {
  return fmt::format("<< /Predictor 15 /Colors {} /BitsPerComponent {} /Columns {} >>", colors,
                     bpc, columns);
}

// Rows with a PNG filter byte each, choosing per row the filter whose output
// has the smallest sum of magnitudes (the usual PNG encoder heuristic).
std::string pngFilter(const uint8_t* px, int width, int height, int bpp) {
  size_t stride = size_t(width) * bpp;
  std::string out;
  // One extra byte per row holds the filter number: 100 RGB pixels have a stride of 300 and take
  // 301 bytes.
  out.resize((stride + 1) * height);
  std::vector<uint8_t> trial(stride);
  std::vector<uint8_t> zero(stride, 0);
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = px + y * stride;
    const uint8_t* up = y > 0 ? px + (y - 1) * stride : zero.data();
    uint8_t* dst = reinterpret_cast<uint8_t*>(out.data()) + y * (stride + 1);
    uint64_t best = UINT64_MAX;
    for (int f = 0; f < 5; ++f) {
      uint64_t sum = 0;
      for (size_t i = 0; i < stride; ++i) {
        int a = i >= size_t(bpp) ? row[i - bpp] : 0;
        int b = up[i];
        int c = i >= size_t(bpp) ? up[i - bpp] : 0;
        int pred = 0;
        switch (f) {
          case 1: pred = a; break;
          case 2: pred = b; break;
          case 3: pred = (a + b) / 2; break;
          case 4: {
            // Paeth: takes the neighbour closest to a + b - c, ties going to a, then b. With
            // a=100, b=50 and c=60, p is 90, the distances are 10, 40 and 30, and a is chosen.
            // Decoders repeat this choice, so the tie order can't change.
            int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            pred = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
            break;
          }
          default: break;
        }
        uint8_t v = uint8_t(row[i] - pred);
        trial[i] = v;
        // The byte counts as a signed step: 250 stands for -6 and costs 6, while 16 costs 16.
        sum += v < 128 ? v : 256 - v;
      }
      if (sum < best) {
        best = sum;
        dst[0] = char(f);
        std::memcpy(dst + 1, trial.data(), stride);
      }
    }
  }
  return out;
}

// What DecodePNG needs from the chunks. plte points into the caller's bytes and is good only while
// they live; idat is an owned copy.
struct PngChunks {
  uint32_t width = 0, height = 0;
  int depth = 0, colorType = 0, interlace = 0;
  std::string idat;
  const uint8_t* plte = nullptr;
  size_t plteLen = 0;
  bool trns = false;
  double dpiX = 0, dpiY = 0;
};

Result<PngChunks> readPngChunks(std::string_view bytes) {
  static const uint8_t sig[8] = {137, 80, 78, 71, 13, 10, 26, 10};
  if (bytes.size() < 8 || std::memcmp(bytes.data(), sig, 8) != 0) return Fail("not a PNG file");
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  size_t pos = 8, n = bytes.size();
  PngChunks c;
  bool header = false;
  while (pos + 8 <= n) {
    uint32_t len = be32(p + pos);
    const uint8_t* type = p + pos + 4;
    // Written as subtractions so that a huge len can't wrap; the four bytes after the data are the
    // chunk's CRC.
    if (len > n - pos - 8 || n - pos - 8 - len < 4) return Fail("truncated PNG file");
    const uint8_t* d = p + pos + 8;
    if (std::memcmp(type, "IHDR", 4) == 0 && len >= 13) {
      c.width = be32(d);
      c.height = be32(d + 4);
      c.depth = d[8];
      c.colorType = d[9];
      c.interlace = d[12];
      header = true;
    } else if (std::memcmp(type, "PLTE", 4) == 0) {
      c.plte = d;
      c.plteLen = len;
    } else if (std::memcmp(type, "tRNS", 4) == 0) {
      c.trns = true;
    } else if (std::memcmp(type, "pHYs", 4) == 0 && len >= 9) {
      if (d[8] == 1) {  // pixels per metre
        // 3780 pixels per metre give 96.012 dpi. Without this unit both values stay 0, which
        // setDpi ignores.
        c.dpiX = be32(d) * 0.0254;
        c.dpiY = be32(d + 4) * 0.0254;
      }
    } else if (std::memcmp(type, "IDAT", 4) == 0) {
      // A PNG may split its zlib stream over several IDAT chunks; joined in order they are one
      // stream again.
      c.idat.append(reinterpret_cast<const char*>(d), len);
    } else if (std::memcmp(type, "IEND", 4) == 0) {
      break;
    }
    // Length, type and CRC take 12 bytes beside the data: an IHDR of 13 bytes moves pos from 8 to
    // 33.
    pos += 12 + size_t(len);
  }
  if (!header) return Fail("PNG file has no header");
  if (c.width == 0 || c.height == 0 || c.width > 20000 || c.height > 20000)
    return Fail(fmt::format("PNG size {}x{} not supported", c.width, c.height));
  if (c.idat.empty()) return Fail("PNG file has no image data");
  return c;
}

// Changes nothing unless both values are positive, so an image without a usable resolution keeps
// ImageData's defaults.
void setDpi(ImageData& img, double x, double y) {
  if (x > 0 && y > 0) {
    img.dpiX = x;
    img.dpiY = y;
  }
}

// Separates colour and alpha of 8-bit pixels and encodes both.
ImageData encodePixels(const uint8_t* px, int w, int h, int channels, bool alpha) {
  ImageData img;
  img.width = w;
  img.height = h;
  int colors = alpha ? channels - 1 : channels;
  img.colorSpace = colors == 1 ? "/DeviceGray" : "/DeviceRGB";
  img.filter = "/FlateDecode";
  img.decodeParms = predictorParms(colors, 8, w);
  size_t count = size_t(w) * h;
  if (!alpha) {
    img.data = Deflate(pngFilter(px, w, h, colors));
    return img;
  }
  std::vector<uint8_t> color(count * colors), a(count);
  bool opaque = true;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* s = px + i * channels;
    std::memcpy(&color[i * colors], s, colors);
    a[i] = s[colors];
    opaque = opaque && a[i] == 255;
  }
  img.data = Deflate(pngFilter(color.data(), w, h, colors));
  // A mask is stored only if some pixel is not fully opaque. Its rows have one component, so
  // decodeParms, built for the colours, doesn't fit the mask of an RGB image.
  if (!opaque) img.smask = Deflate(pngFilter(a.data(), w, h, 1));
  return img;
}

}  // namespace

Result<ImageData> DecodePNG(std::string_view bytes) {
  PngChunks c = TRY(readPngChunks(bytes));
  // Plain images: the PNG's compressed rows are already PDF's PNG predictor
  // stream, so they go in as they are.
  bool plain = c.interlace == 0 && !c.trns &&
               (((c.colorType == 0 || c.colorType == 2) && c.depth == 8) ||
                (c.colorType == 3 && c.depth <= 8 && c.plte && c.plteLen >= 3));
  // What fails this test is decoded and encoded again, such as interlaced files, tRNS
  // transparency, alpha colour types, 16-bit samples and gray below 8 bits.
  if (plain) {
    ImageData img;
    img.width = int(c.width);
    img.height = int(c.height);
    img.bitsPerComponent = c.depth;
    img.filter = "/FlateDecode";
    int colors = c.colorType == 2 ? 3 : 1;
    if (c.colorType == 0) img.colorSpace = "/DeviceGray";
    if (c.colorType == 2) img.colorSpace = "/DeviceRGB";
    if (c.colorType == 3) {
      // PDF wants the highest index, not the count: a PLTE of 768 bytes has 256 entries and gives
      // 255.
      size_t entries = c.plteLen / 3;
      img.colorSpace = fmt::format("[/Indexed /DeviceRGB {} <{}>]", entries - 1,
                                   hexBytes(c.plte, entries * 3));
    }
    img.decodeParms = predictorParms(colors, c.depth, int(c.width));
    img.data = std::move(c.idat);
    setDpi(img, c.dpiX, c.dpiY);
    return img;
  }

  png_image pi;
  std::memset(&pi, 0, sizeof pi);
  pi.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&pi, bytes.data(), bytes.size()))
    return Fail(fmt::format("read PNG: {}", pi.message));
  bool alpha = (pi.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  bool color = (pi.format & PNG_FORMAT_FLAG_COLOR) != 0;
  // Asking for a plain 8-bit format makes libpng expand palettes and reduce 16-bit samples. It
  // must be set before the buffer is sized, since PNG_IMAGE_SIZE depends on it.
  pi.format = color ? (alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB)
                    : (alpha ? PNG_FORMAT_GA : PNG_FORMAT_GRAY);
  int channels = int(PNG_IMAGE_PIXEL_CHANNELS(pi.format));
  std::vector<uint8_t> px(PNG_IMAGE_SIZE(pi));
  if (!png_image_finish_read(&pi, nullptr, px.data(), 0, nullptr)) {
    std::string msg = pi.message;
    png_image_free(&pi);
    return Fail(fmt::format("read PNG: {}", msg));
  }
  ImageData img = encodePixels(px.data(), int(pi.width), int(pi.height), channels, alpha);
  setDpi(img, c.dpiX, c.dpiY);
  return img;
}

namespace {

struct GifSource {
  const uint8_t* p;
  size_t left;
};

int gifRead(GifFileType* gif, GifByteType* buf, int len) {
  auto* src = static_cast<GifSource*>(gif->UserData);
  // Near the end of the data this returns fewer bytes than asked, which tells giflib that the
  // input ran out.
  size_t n = std::min(size_t(len), src->left);
  std::memcpy(buf, src->p, n);
  src->p += n;
  src->left -= n;
  return int(n);
}

}  // namespace

Result<ImageData> DecodeGIF(std::string_view bytes) {
  GifSource src{reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
  int err = 0;
  GifFileType* gif = DGifOpen(&src, gifRead, &err);
  if (!gif) return Fail(fmt::format("read GIF: {}", GifErrorString(err)));
  // Closes the GIF on every return below; declared after src, it runs while src still exists.
  struct Closer {
    GifFileType* g;
    ~Closer() {
      int e = 0;
      DGifCloseFile(g, &e);
    }
  } closer{gif};
  if (DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1)
    return Fail(fmt::format("read GIF: {}", GifErrorString(gif->Error)));
  const SavedImage& frame = gif->SavedImages[0];
  const ColorMapObject* map = frame.ImageDesc.ColorMap ? frame.ImageDesc.ColorMap : gif->SColorMap;
  int w = frame.ImageDesc.Width, h = frame.ImageDesc.Height;
  if (!map || w <= 0 || h <= 0 || !frame.RasterBits) return Fail("read GIF: no image");
  std::string palette;
  for (int i = 0; i < map->ColorCount; ++i) {
    palette += char(map->Colors[i].Red);
    palette += char(map->Colors[i].Green);
    palette += char(map->Colors[i].Blue);
  }
  ImageData img;
  img.width = w;
  img.height = h;
  img.colorSpace = fmt::format("[/Indexed /DeviceRGB {} <{}>]", map->ColorCount - 1,
                               hexBytes(reinterpret_cast<const uint8_t*>(palette.data()),
                                        palette.size()));
  img.filter = "/FlateDecode";
  img.decodeParms = predictorParms(1, 8, w);
  img.data = Deflate(pngFilter(frame.RasterBits, w, h, 1));
  GraphicsControlBlock gcb;
  // The mask is a range of palette indexes, here from one index to itself: a transparent index of
  // 5 gives [5 5].
  if (DGifSavedExtensionToGCB(gif, 0, &gcb) == GIF_OK && gcb.TransparentColor >= 0)
    img.colorKeyMask = fmt::format("[{0} {0}]", gcb.TransparentColor);
  return img;  // GIF carries no resolution: 72 dpi
}

Result<ImageData> ReadJPEG(std::string_view bytes) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  size_t n = bytes.size();
  if (n < 4 || p[0] != 0xFF || p[1] != 0xD8) return Fail("not a JPEG file");
  ImageData img;
  img.filter = "/DCTDecode";
  bool adobe = false, sized = false;
  int components = 0;
  double jfifX = 0, jfifY = 0, exifX = 0, exifY = 0;
  size_t pos = 2;
  while (pos + 4 <= n) {
    if (p[pos] != 0xFF) return Fail("corrupt JPEG file");
    uint8_t marker = p[pos + 1];
    if (marker == 0xFF) {  // fill byte
      ++pos;
      continue;
    }
    // These markers stand alone with no length after them, so only their two bytes are skipped.
    if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
      pos += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) break;  // image data starts
    size_t len = be16(p + pos + 2);
    // The length counts its own two bytes but not the marker: 16 means 14 bytes of payload.
    if (len < 2 || pos + 2 + len > n) return Fail("truncated JPEG file");
    const uint8_t* d = p + pos + 4;
    size_t dl = len - 2;
    // C4, C8 and CC lie within the range of frame headers but are not frame headers themselves.
    bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
               marker != 0xCC;
    if (sof && dl >= 6) {
      img.bitsPerComponent = d[0];
      img.height = be16(d + 1);
      img.width = be16(d + 3);
      components = d[5];
      sized = true;
    } else if (marker == 0xE0 && dl >= 12 && std::memcmp(d, "JFIF\0", 5) == 0) {
      int units = d[7];
      double x = be16(d + 8), y = be16(d + 10);
      if (units == 1) jfifX = x, jfifY = y;
      // Dots per centimetre: 118 become 299.72 dpi. Unit 0 gives only an aspect ratio and leaves
      // both at 0.
      if (units == 2) jfifX = x * 2.54, jfifY = y * 2.54;
    } else if (marker == 0xE1 && dl >= 14 && std::memcmp(d, "Exif\0\0", 6) == 0) {
      // Offsets in the Exif block count from here, the TIFF header after the six-byte signature.
      // u16 and u32 follow the byte order it names and give 0 for a read past the end.
      const uint8_t* t = d + 6;
      size_t tl = dl - 6;
      bool le = t[0] == 'I';
      auto u16 = [&](size_t o) -> uint32_t {
        return o + 2 > tl ? 0 : le ? (t[o] | (t[o + 1] << 8)) : be16(t + o);
      };
      auto u32 = [&](size_t o) -> uint32_t {
        return o + 4 > tl ? 0 : le ? (t[o] | (t[o + 1] << 8) | (t[o + 2] << 16) | (uint32_t(t[o + 3]) << 24)) : be32(t + o);
      };
      size_t ifd = u32(4);
      uint32_t count = u16(ifd);
      double xr = 0, yr = 0;
      int unit = 2;
      for (uint32_t i = 0; i < count && ifd + 2 + (i + 1) * 12 <= tl; ++i) {
        size_t e = ifd + 2 + i * 12;
        uint32_t tag = u16(e);
        if (tag == 0x011A || tag == 0x011B) {
          // A resolution is a fraction of eight bytes, too big for the entry's value field, so the
          // field holds its offset. The unit is small enough to sit in the field itself.
          size_t off = u32(e + 8);
          uint32_t num = u32(off), den = u32(off + 4);
          if (den) (tag == 0x011A ? xr : yr) = double(num) / den;
        } else if (tag == 0x0128) {
          unit = int(u16(e + 8));
        }
      }
      // Unit 3 is centimetres and 2 is inches, also assumed when the tag is absent; another unit
      // zeroes both values.
      double f = unit == 3 ? 2.54 : unit == 2 ? 1 : 0;
      exifX = xr * f;
      exifY = yr * f;
    } else if (marker == 0xEE && dl >= 5 && std::memcmp(d, "Adobe", 5) == 0) {
      adobe = true;
    }
    pos += 2 + len;
  }
  if (!sized || img.width <= 0 || img.height <= 0) return Fail("JPEG file has no frame header");
  if (img.bitsPerComponent != 8)
    return Fail(fmt::format("JPEG precision {} not supported", img.bitsPerComponent));
  switch (components) {
    case 1: img.colorSpace = "/DeviceGray"; break;
    case 3: img.colorSpace = "/DeviceRGB"; break;
    case 4:
      img.colorSpace = "/DeviceCMYK";
      // Adobe's CMYK JPEGs store inverted values.
      if (adobe) img.decode = "[1 0 1 0 1 0 1 0]";
      break;
    default: return Fail(fmt::format("JPEG with {} components not supported", components));
  }
  // JFIF wins when it gives both values; Exif is the fallback.
  if (jfifX > 0 && jfifY > 0) setDpi(img, jfifX, jfifY);
  else setDpi(img, exifX, exifY);
  // The file goes in whole, since DCTDecode takes a complete JPEG.
  img.data.assign(bytes.data(), bytes.size());
  return img;
}

Result<ImageData> DecodeImage(std::string_view bytes, std::string_view type) {
  // The given type, not the content, picks the reader, so PNG bytes passed as "jpg" fail in
  // ReadJPEG.
  std::string t = text::ToUpperAscii(type);
  if (t == "PNG") return DecodePNG(bytes);
  if (t == "JPG" || t == "JPEG") return ReadJPEG(bytes);
  if (t == "GIF") return DecodeGIF(bytes);
  return Fail(fmt::format("image type {} not supported", text::Quote(type)));
}

}  // namespace ledgora::pdf
