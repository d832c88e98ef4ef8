/*
 * Turns the bytes of an image into ImageData by handing them to the decoder for the declared type,
 * whose ASCII case does not matter. An unknown type or a standard exception from a decoder comes
 * back as a failed Result.
 */
#include "pdf/image.h"

#include <fmt/format.h>

#include "base/text.h"
#include "pdf/flate.h"
#include "pdf/image_bytes.h"

namespace ledgora::pdf {
namespace {
constexpr uint64_t kMaxSide = 10'000;
constexpr uint64_t kMaxDecodedBytes = 50'000'000;
}  // namespace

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

Status checkSize(const char* kind, uint64_t w, uint64_t h, uint64_t bytesPerPixel) {
  // The sides are tested before the product, which keeps the multiplication small. At one byte per
  // pixel 10000x5000 just passes; at three it is 150,000,000 bytes and fails.
  if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide || w * h * bytesPerPixel > kMaxDecodedBytes)
    return Fail(fmt::format("{} size {}x{} not supported", kind, w, h));
  return Ok();
}

std::string deflateSamples(const uint8_t* px, size_t n, Deflater& deflater) {
  // Begin drops any stream still unfinished in this deflater, so none may be under way. An empty
  // string comes back if compression fails.
  deflater.Begin();
  deflater.Add(std::string_view(reinterpret_cast<const char*>(px), n));
  return deflater.Finish();
}

void setDpi(ImageData& img, double x, double y) {
  // Unless both values are positive, the resolution already in the image stays.
  if (x > 0 && y > 0) {
    img.dpiX = x;
    img.dpiY = y;
  }
}

Result<ImageData> DecodeImage(std::string_view bytes, std::string_view type, Deflater& deflater) {
  std::string t = text::ToUpperAscii(type);
  // The decoders stand on C libraries and allocate by what a file claims:
  // nothing they throw may reach the document.
  try {
    if (t == "PNG") return DecodePNG(bytes, deflater);
    if (t == "JPG" || t == "JPEG") return ReadJPEG(bytes, deflater);
    if (t == "GIF") return DecodeGIF(bytes, deflater);
  } catch (const std::exception& e) {
    return Fail(fmt::format("read {}: {}", t, e.what()));
  }
  return Fail(fmt::format("image type {} not supported", text::Quote(type)));
}

}  // namespace ledgora::pdf
