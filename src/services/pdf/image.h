#pragma once
// Logo images turned into PDF image XObject data: PNG and GIF are decoded
// (or, for plain PNGs, their compressed data passed through), JPEG is passed
// through after reading its header.
#include <string>
#include <string_view>

#include "base/error.h"

namespace ledgora::pdf {

struct ImageData {
  int width = 0, height = 0;  // pixels
  std::string colorSpace;     // PDF object text: "/DeviceRGB", "[/Indexed ...]"
  int bitsPerComponent = 8;
  std::string filter;        // "/FlateDecode" or "/DCTDecode"
  std::string decodeParms;   // dictionary text or empty
  std::string decode;        // Decode array text or empty
  std::string colorKeyMask;  // Mask array text or empty
  std::string data;
  std::string smask;  // deflated 8-bit alpha; empty when opaque
  double dpiX = 72, dpiY = 72;
};

class Deflater;

// type: "PNG", "JPG" (or "JPEG"), "GIF", any case. Decoded pixels are
// compressed with the given deflater.
Result<ImageData> DecodeImage(std::string_view bytes, std::string_view type, Deflater& deflater);

Result<ImageData> DecodePNG(std::string_view bytes, Deflater& deflater);
Result<ImageData> DecodeGIF(std::string_view bytes, Deflater& deflater);
Result<ImageData> ReadJPEG(std::string_view bytes, Deflater& deflater);

}  // namespace ledgora::pdf
