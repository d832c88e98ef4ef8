// PNG: plain images pass their compressed data through; the rest are
// decoded row by row and compressed again.
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <fmt/format.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "pdf/flate.h"
#include "pdf/image.h"
#include "pdf/image_bytes.h"

namespace ledgora::pdf {
namespace {

std::string predictorParms(int colors, int bpc, int columns) {
  return fmt::format("<< /Predictor 15 /Colors {} /BitsPerComponent {} /Columns {} >>", colors, bpc,
                     columns);
}

struct PngChunks {
  uint32_t width = 0, height = 0;
  int depth = 0, colorType = 0, interlace = 0;
  std::string idat;
  const uint8_t* plte = nullptr;
  size_t plteLen = 0;
  bool trns = false;
  const uint8_t* trnsData = nullptr;
  size_t trnsLen = 0;
  double dpiX = 0, dpiY = 0;
};

int pngChannels(int colorType) {
  return colorType == 6 ? 4 : colorType == 2 ? 3 : colorType == 4 ? 2 : 1;
}

bool validDepth(int colorType, int depth) {
  switch (colorType) {
    case 0:
      return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3:
      return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6:
      return depth == 8 || depth == 16;
    default:
      return false;
  }
}

Result<PngChunks> readPngChunks(std::string_view bytes) {
  static const uint8_t sig[8] = {137, 80, 78, 71, 13, 10, 26, 10};
  if (bytes.size() < 8 || std::memcmp(bytes.data(), sig, 8) != 0) return Fail("not a PNG file");
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  size_t pos = 8, n = bytes.size();
  PngChunks c;
  bool header = false, ended = false;
  while (pos + 8 <= n) {
    uint32_t len = be32(p + pos);
    const uint8_t* type = p + pos + 4;
    if (len > n - pos - 8 || n - pos - 8 - len < 4) return Fail("truncated PNG file");
    const uint8_t* d = p + pos + 8;
    if (std::memcmp(type, "IHDR", 4) == 0 && len >= 13) {
      c.width = be32(d);
      c.height = be32(d + 4);
      c.depth = d[8];
      c.colorType = d[9];
      c.interlace = d[12];
      if (d[10] != 0 || d[11] != 0 || c.interlace > 1) return Fail("PNG header is damaged");
      header = true;
    } else if (std::memcmp(type, "PLTE", 4) == 0) {
      c.plte = d;
      c.plteLen = len;
    } else if (std::memcmp(type, "tRNS", 4) == 0) {
      c.trns = true;
      c.trnsData = d;
      c.trnsLen = len;
    } else if (std::memcmp(type, "pHYs", 4) == 0 && len >= 9) {
      if (d[8] == 1) {  // pixels per metre
        c.dpiX = be32(d) * 0.0254;
        c.dpiY = be32(d + 4) * 0.0254;
      }
    } else if (std::memcmp(type, "IDAT", 4) == 0) {
      c.idat.append(reinterpret_cast<const char*>(d), len);
    } else if (std::memcmp(type, "IEND", 4) == 0) {
      ended = true;
      break;
    }
    pos += 12 + size_t(len);
  }
  if (!header) return Fail("PNG file has no header");
  if (!validDepth(c.colorType, c.depth))
    return Fail(
        fmt::format("PNG colour type {} with depth {} not supported", c.colorType, c.depth));
  if (c.colorType == 3 && (!c.plte || c.plteLen < 3 || c.plteLen % 3 != 0 || c.plteLen > 768))
    return Fail("PNG palette is missing or damaged");
  TRY(checkSize("PNG", c.width, c.height, pngChannels(c.colorType) * (c.depth == 16 ? 2 : 1)));
  if (c.idat.empty()) return Fail("PNG file has no image data");
  // A file cut between chunks still reads as chunks; only its end marker
  // tells that nothing is missing.
  if (!ended) return Fail("truncated PNG file");
  return c;
}

// Inflates the rows of a PNG whose data goes into the PDF as it is, so a
// damaged or short stream is refused here rather than shown half drawn.
Status checkPlainRows(const PngChunks& c) {
  const size_t rowBytes =
      1 + (size_t(c.width) * pngChannels(c.colorType) * size_t(c.depth) + 7) / 8;
  const auto* head = reinterpret_cast<const uint8_t*>(c.idat.data());
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return Fail("read PNG: out of memory");
  zs.next_in = const_cast<Bytef*>(head);
  zs.avail_in = uInt(c.idat.size());
  std::vector<uint8_t> buf(std::max<size_t>(rowBytes, 65536));
  const size_t want = rowBytes * c.height;
  size_t total = 0, filterAt = 0;  // offset of the next row's filter byte
  int rc = Z_OK;
  while (rc == Z_OK && total <= want) {
    zs.next_out = buf.data();
    zs.avail_out = uInt(buf.size());
    rc = inflate(&zs, Z_NO_FLUSH);
    size_t got = buf.size() - zs.avail_out;
    for (; filterAt < total + got && filterAt < want; filterAt += rowBytes)
      if (buf[filterAt - total] > 4) rc = Z_DATA_ERROR;
    total += got;
  }
  inflateEnd(&zs);
  if (rc != Z_STREAM_END || total != want) return Fail("read PNG: corrupt or truncated image data");
  return Ok();
}

// Separates colour and alpha of 8-bit pixels and encodes both.
ImageData encodePixels(const uint8_t* px, int w, int h, int channels, bool alpha,
                       Deflater& deflater) {
  ImageData img;
  img.width = w;
  img.height = h;
  int colors = alpha ? channels - 1 : channels;
  img.colorSpace = colors == 1 ? "/DeviceGray" : "/DeviceRGB";
  img.filter = "/FlateDecode";
  size_t count = size_t(w) * h;
  if (!alpha) {
    img.data = deflateSamples(px, count * colors, deflater);
    return img;
  }
  std::unique_ptr<uint8_t[]> color(new uint8_t[count * colors]), a(new uint8_t[count]);
  bool opaque = true;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* s = px + i * channels;
    uint8_t* c = color.get() + i * colors;
    for (int k = 0; k < colors; ++k) c[k] = s[k];
    a[i] = s[colors];
    opaque &= a[i] == 255;
  }
  img.data = deflateSamples(color.get(), count * colors, deflater);
  if (!opaque) img.smask = deflateSamples(a.get(), count, deflater);
  return img;
}

// Reverses the Paeth filter on a row of 4-byte pixels. The predictor is
// sequential from pixel to pixel, but the four bytes of a pixel are
// independent, so SSE2 works them side by side (as libpng does).
#if defined(__SSE2__)
// Reverses the Sub filter on a row of 4-byte pixels, a pixel at a time.
void unsub4(uint8_t* r, size_t stride) {
  __m128i left = _mm_setzero_si128();
  for (size_t i = 0; i + 4 <= stride; i += 4) {
    int32_t v;
    std::memcpy(&v, r + i, 4);
    left = _mm_add_epi8(left, _mm_cvtsi32_si128(v));
    int32_t out = _mm_cvtsi128_si32(left);
    std::memcpy(r + i, &out, 4);
  }
}

void unpaeth4(uint8_t* r, const uint8_t* u, size_t stride) {
  const __m128i zero = _mm_setzero_si128();
  auto load = [&](const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(v), zero);
  };
  auto abs16 = [](__m128i x) { return _mm_max_epi16(x, _mm_sub_epi16(_mm_setzero_si128(), x)); };
  auto pick = [](__m128i mask, __m128i yes, __m128i no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
  };
  __m128i a = zero, c = zero;
  for (size_t i = 0; i + 4 <= stride; i += 4) {
    __m128i b = load(u + i);
    __m128i pa = _mm_sub_epi16(b, c);  // |p - a| = |b - c|
    __m128i pb = _mm_sub_epi16(a, c);  // |p - b| = |a - c|
    __m128i pc = abs16(_mm_add_epi16(pa, pb));
    pa = abs16(pa);
    pb = abs16(pb);
    __m128i smallest = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
    __m128i pred =
        pick(_mm_cmpeq_epi16(smallest, pa), a, pick(_mm_cmpeq_epi16(smallest, pb), b, c));
    __m128i x = _mm_add_epi8(load(r + i), pred);  // the sum wraps modulo 256 per byte
    x = _mm_and_si128(x, _mm_set1_epi16(0xFF));
    int32_t out = _mm_cvtsi128_si32(_mm_packus_epi16(x, zero));
    std::memcpy(r + i, &out, 4);
    a = x;
    c = b;
  }
}
#endif

// Up to 256 distinct colours of an image, found as the rows go by.
class PaletteBuilder {
 public:
  PaletteBuilder() { std::memset(slot_, 0xFF, sizeof slot_); }
  // The colour's index, or -1 once there are more than 256 colours.
  int Index(uint32_t rgb) {
    if (rgb == last_) return lastIndex_;
    uint32_t h = (rgb * 2654435761u) >> 23;  // 9 bits
    for (;; h = (h + 1) & 511) {
      if (slot_[h] == 0xFFFFFFFFu) {
        if (count_ == 256) return -1;
        slot_[h] = rgb;
        index_[h] = uint8_t(count_);
        rgb_[count_ * 3] = uint8_t(rgb >> 16);
        rgb_[count_ * 3 + 1] = uint8_t(rgb >> 8);
        rgb_[count_ * 3 + 2] = uint8_t(rgb);
        ++count_;
      }
      if (slot_[h] == rgb) {
        last_ = rgb;
        lastIndex_ = index_[h];
        return lastIndex_;
      }
    }
  }
  int Count() const { return count_; }
  const uint8_t* Rgb() const { return rgb_; }

 private:
  uint32_t slot_[512];
  uint8_t index_[512];
  uint8_t rgb_[768];
  int count_ = 0;
  uint32_t last_ = 0xFFFFFFFFu;
  int lastIndex_ = 0;
};

// Non-interlaced images of 8 or 16 bits per sample (and 8-bit palettes with
// a transparency table), read row by row straight from the PNG's
// compressed data: each row is unfiltered and split into colour and alpha,
// without a whole-image pixel buffer. 16-bit samples keep their high byte,
// as viewers show them. Truecolour logos rarely use more than 256 colours;
// while they don't, the colour goes out as packed palette indices, a
// fraction of the data to compress.
Result<ImageData> readRows(const PngChunks& c, Deflater& colorOut) {
  const int w = int(c.width), h = int(c.height);
  const int type = c.colorType;
  const int channels = type == 6 ? 4 : type == 2 ? 3 : type == 4 ? 2 : 1;
  const int bytes = c.depth / 8;  // 1 or 2
  const int bpp = channels * bytes;
  const size_t stride = size_t(w) * bpp;
  const bool rgb = type == 2 || type == 6;
  const bool alphaChannel = type == 4 || type == 6;
  std::vector<uint8_t> cur(stride + 1), prev(stride + 1, 0);
  std::vector<uint8_t> alpha(w, 255);  // stays opaque without a source of alpha
  std::vector<uint8_t> rgbRow(rgb ? size_t(w) * 3 : 0), grey(rgb ? 0 : size_t(w));
  uint8_t table[256];
  std::memset(table, 255, sizeof table);
  if (type == 3)
    for (size_t i = 0; i < c.trnsLen && i < 256; ++i) table[i] = c.trnsData[i];
  // Greyscale and truecolour transparency: one colour key, 16 bits a sample.
  const bool keyed = (type == 0 && c.trnsLen >= 2) || (type == 2 && c.trnsLen >= 6);
  uint16_t key[3] = {0, 0, 0};
  for (int k = 0; keyed && k < (type == 2 ? 3 : 1); ++k) key[k] = be16(c.trnsData + 2 * k);
  auto full = [&](const uint8_t* r, int x, int ch) -> uint16_t {
    const uint8_t* p = r + (size_t(x) * channels + ch) * bytes;
    return bytes == 2 ? be16(p) : p[0];
  };

  auto palette = rgb ? std::make_unique<PaletteBuilder>() : nullptr;
  std::vector<uint8_t> indices(rgb ? size_t(w) * h : 0);
  bool truecolor = false;

  // The zlib wrapper is checked by hand and the data inflated raw: the
  // Adler-32 sum over every decoded byte would be a tenth of the work, and
  // a damaged stream still fails on its structure.
  const auto* head = reinterpret_cast<const uint8_t*>(c.idat.data());
  if (c.idat.size() < 2 || (head[0] & 0x0F) != 8 || (head[0] * 256 + head[1]) % 31 != 0 ||
      (head[1] & 0x20) != 0)
    return Fail("read PNG: corrupt or truncated image data");
  z_stream zs{};
  if (inflateInit2(&zs, -15) != Z_OK) return Fail("read PNG: out of memory");
  zs.next_in = const_cast<Bytef*>(head + 2);
  zs.avail_in = uInt(c.idat.size() - 2);
  std::unique_ptr<Deflater> alphaOut = colorOut.Twin();
  colorOut.Begin();
  alphaOut->Begin();
  auto put = [](Deflater& d, const uint8_t* p, size_t n) {
    d.Add(std::string_view(reinterpret_cast<const char*>(p), n));
  };
  bool opaque = true;
  const size_t b = size_t(bpp);
  for (int y = 0; y < h; ++y) {
    zs.next_out = cur.data();
    zs.avail_out = uInt(stride + 1);
    while (zs.avail_out > 0) {
      int rc = inflate(&zs, Z_SYNC_FLUSH);
      if (rc == Z_STREAM_END && zs.avail_out > 0) rc = Z_DATA_ERROR;
      if (rc != Z_OK && rc != Z_STREAM_END) {
        inflateEnd(&zs);
        return Fail("read PNG: corrupt or truncated image data");
      }
    }
    uint8_t* __restrict r = cur.data() + 1;
    const uint8_t* __restrict u = prev.data() + 1;
    switch (cur[0]) {
      case 0:
        break;
      case 1:
#if defined(__SSE2__)
        if (b == 4) {
          unsub4(r, stride);
          break;
        }
#endif
        for (size_t i = b; i < stride; ++i) r[i] = uint8_t(r[i] + r[i - b]);
        break;
      case 2: {
        size_t i = 0;
#if defined(__SSE2__)
        for (; i + 16 <= stride; i += 16) {
          __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + i));
          __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(r + i), _mm_add_epi8(x, y));
        }
#endif
        for (; i < stride; ++i) r[i] = uint8_t(r[i] + u[i]);
        break;
      }
      case 3:
        for (size_t i = 0; i < b; ++i) r[i] = uint8_t(r[i] + u[i] / 2);
        for (size_t i = b; i < stride; ++i) r[i] = uint8_t(r[i] + (r[i - b] + u[i]) / 2);
        break;
      case 4:
#if defined(__SSE2__)
        if (b == 4) {
          unpaeth4(r, u, stride);
          break;
        }
#endif
        for (size_t i = 0; i < b; ++i) r[i] = uint8_t(r[i] + u[i]);
        for (size_t i = b; i < stride; ++i) {
          int a = r[i - b], up = u[i], ul = u[i - b];
          int pa = std::abs(up - ul), pb = std::abs(a - ul), pc = std::abs(a + up - 2 * ul);
          int pred = pb <= pc ? up : ul;
          pred = (pa <= pb && pa <= pc) ? a : pred;
          r[i] = uint8_t(r[i] + pred);
        }
        break;
      default:
        inflateEnd(&zs);
        return Fail(fmt::format("read PNG: unknown row filter {}", cur[0]));
    }

    // Alpha of the row.
    uint8_t all = 255;
    if (alphaChannel) {
      for (int x = 0; x < w; ++x)
        all &= alpha[x] = r[(size_t(x) * channels + channels - 1) * bytes];
    } else if (type == 3) {
      for (int x = 0; x < w; ++x) all &= alpha[x] = table[r[x]];
    } else if (keyed) {
      for (int x = 0; x < w; ++x) {
        bool match = full(r, x, 0) == key[0] &&
                     (type == 0 || (full(r, x, 1) == key[1] && full(r, x, 2) == key[2]));
        all &= alpha[x] = match ? 0 : 255;
      }
    }
    opaque = opaque && all == 255;

    // Colour of the row.
    if (rgb) {
      uint8_t* rowIndices = indices.data() + size_t(y) * w;
      int lastIndex = 0;
      for (int x = 0; x < w && !truecolor; ++x) {
        // An invisible pixel takes its neighbour's colour: no lookup, and
        // longer runs to compress.
        if (alpha[x] == 0) {
          rowIndices[x] = uint8_t(lastIndex);
          continue;
        }
        const uint8_t* p = r + size_t(x) * bpp;
        uint32_t v = (uint32_t(p[0]) << 16) | (uint32_t(p[bytes]) << 8) | p[2 * bytes];
        int i = palette->Index(v);
        if (i >= 0) {
          rowIndices[x] = uint8_t(lastIndex = i);
          continue;
        }
        // More than 256 colours: send the rows so far as RGB and go on so.
        truecolor = true;
        const uint8_t* pal = palette->Rgb();
        for (int yy = 0; yy < y; ++yy) {
          const uint8_t* ix = indices.data() + size_t(yy) * w;
          for (int xx = 0; xx < w; ++xx) std::memcpy(&rgbRow[3 * xx], pal + 3 * ix[xx], 3);
          put(colorOut, rgbRow.data(), rgbRow.size());
        }
      }
      if (truecolor) {
        for (int x = 0; x < w; ++x)
          for (int k = 0; k < 3; ++k) rgbRow[3 * x + k] = r[size_t(x) * bpp + k * bytes];
        put(colorOut, rgbRow.data(), rgbRow.size());
      }
    } else if (type == 3) {
      put(colorOut, r, size_t(w));
    } else {
      for (int x = 0; x < w; ++x) grey[x] = r[size_t(x) * bpp];
      put(colorOut, grey.data(), grey.size());
    }
    if (alphaChannel || type == 3 || keyed) put(*alphaOut, alpha.data(), alpha.size());
    std::swap(cur, prev);
  }
  inflateEnd(&zs);

  ImageData img;
  img.width = w;
  img.height = h;
  img.filter = "/FlateDecode";
  if (rgb && !truecolor) {
    // As few bits per index as the palette needs, each row whole bytes.
    int n = std::max(palette->Count(), 1);
    int bits = n <= 2 ? 1 : n <= 4 ? 2 : n <= 16 ? 4 : 8;
    if (bits == 8) {
      put(colorOut, indices.data(), indices.size());
    } else {
      const int perByte = 8 / bits;
      std::vector<uint8_t> packed((size_t(w) + perByte - 1) / perByte);
      for (int y = 0; y < h; ++y) {
        const uint8_t* ix = indices.data() + size_t(y) * w;
        const size_t whole = size_t(w) / perByte;
        for (size_t k = 0; k < whole; ++k) {
          unsigned byte = 0;
          for (int j = 0; j < perByte; ++j) byte = (byte << bits) | ix[k * perByte + j];
          packed[k] = uint8_t(byte);
        }
        if (whole < packed.size()) {
          unsigned byte = 0;
          for (int j = 0; j < perByte; ++j) {
            size_t x = whole * perByte + j;
            byte = (byte << bits) | (x < size_t(w) ? ix[x] : 0);
          }
          packed[whole] = uint8_t(byte);
        }
        put(colorOut, packed.data(), packed.size());
      }
    }
    img.bitsPerComponent = bits;
    std::string pal(reinterpret_cast<const char*>(palette->Rgb()), size_t(palette->Count()) * 3);
    pal.resize(size_t(n) * 3, '\0');  // an image of invisible pixels only
    img.colorSpace =
        fmt::format("[/Indexed /DeviceRGB {} <{}>]", n - 1,
                    hexBytes(reinterpret_cast<const uint8_t*>(pal.data()), pal.size()));
  } else if (type == 3) {
    size_t entries = c.plteLen / 3;
    img.colorSpace =
        fmt::format("[/Indexed /DeviceRGB {} <{}>]", entries - 1, hexBytes(c.plte, entries * 3));
  } else {
    img.colorSpace = rgb ? "/DeviceRGB" : "/DeviceGray";
  }
  img.data = colorOut.Finish();
  std::string a = alphaOut->Finish();
  if (img.data.empty() || a.empty()) return Fail("read PNG: compression failed");
  if (!opaque) img.smask = std::move(a);
  setDpi(img, c.dpiX, c.dpiY);
  return img;
}

}  // namespace

Result<ImageData> DecodePNG(std::string_view bytes, Deflater& deflater) {
  PngChunks c = TRY(readPngChunks(bytes));
  // Plain images: the PNG's compressed rows are already PDF's PNG predictor
  // stream, so they go in as they are.
  bool plain = c.interlace == 0 && !c.trns &&
               (((c.colorType == 0 || c.colorType == 2) && c.depth == 8) ||
                (c.colorType == 3 && c.depth <= 8 && c.plte && c.plteLen >= 3));
  if (plain) {
    TRY(checkPlainRows(c));
    ImageData img;
    img.width = int(c.width);
    img.height = int(c.height);
    img.bitsPerComponent = c.depth;
    img.filter = "/FlateDecode";
    int colors = c.colorType == 2 ? 3 : 1;
    if (c.colorType == 0) img.colorSpace = "/DeviceGray";
    if (c.colorType == 2) img.colorSpace = "/DeviceRGB";
    if (c.colorType == 3) {
      size_t entries = c.plteLen / 3;
      img.colorSpace =
          fmt::format("[/Indexed /DeviceRGB {} <{}>]", entries - 1, hexBytes(c.plte, entries * 3));
    }
    img.decodeParms = predictorParms(colors, c.depth, int(c.width));
    img.data = std::move(c.idat);
    setDpi(img, c.dpiX, c.dpiY);
    return img;
  }
  bool rowWise = c.interlace == 0 &&
                 (((c.depth == 8 || c.depth == 16) && (c.colorType == 0 || c.colorType == 2 ||
                                                       c.colorType == 4 || c.colorType == 6)) ||
                  (c.colorType == 3 && c.depth == 8 && c.plte && c.plteLen >= 3));
  if (rowWise) return readRows(c, deflater);

  png_image pi;
  std::memset(&pi, 0, sizeof pi);
  pi.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&pi, bytes.data(), bytes.size()))
    return Fail(fmt::format("read PNG: {}", pi.message));
  bool alpha = (pi.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  bool color = (pi.format & PNG_FORMAT_FLAG_COLOR) != 0;
  pi.format = color ? (alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB)
                    : (alpha ? PNG_FORMAT_GA : PNG_FORMAT_GRAY);
  int channels = int(PNG_IMAGE_PIXEL_CHANNELS(pi.format));
  std::unique_ptr<uint8_t[]> px(new uint8_t[PNG_IMAGE_SIZE(pi)]);
  if (!png_image_finish_read(&pi, nullptr, px.get(), 0, nullptr)) {
    std::string msg = pi.message;
    png_image_free(&pi);
    return Fail(fmt::format("read PNG: {}", msg));
  }
  ImageData img = encodePixels(px.get(), int(pi.width), int(pi.height), channels, alpha, deflater);
  setDpi(img, c.dpiX, c.dpiY);
  return img;
}

}  // namespace ledgora::pdf
