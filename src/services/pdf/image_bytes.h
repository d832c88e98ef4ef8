#pragma once
// What the readers of each image format share: big-endian fields, the size
// limit every decoder checks before it allocates, and the way samples are
// compressed.
#include <cstdint>
#include <string>

#include "base/error.h"
#include "pdf/image.h"

namespace ledgora::pdf {

class Deflater;

inline uint32_t be32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
inline uint16_t be16(const uint8_t* p) {
  return uint16_t((p[0] << 8) | p[1]);
}

std::string hexBytes(const uint8_t* p, size_t n);

// A logo never needs more; beyond this a damaged or hostile file could ask
// for gigabytes.
Status checkSize(const char* kind, uint64_t w, uint64_t h, uint64_t bytesPerPixel);

// Samples go in unfiltered: logos are flat graphics, which deflate packs
// tighter without PNG row filters (and filtering would cost a pass).
std::string deflateSamples(const uint8_t* px, size_t n, Deflater& deflater);

void setDpi(ImageData& img, double x, double y);

}  // namespace ledgora::pdf
