#include "platform/ico.h"

#include <cstdint>

#include <fmt/format.h>

namespace ledgora::platform {
namespace {

uint32_t le(std::string_view d, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(d[at + i]);
  return v;
}

}  // namespace

Result<std::string_view> ChooseIcoImage(std::string_view ico) {
  if (ico.size() < 6) return Fail(fmt::format("ico data too small ({} bytes)", ico.size()));
  if (le(ico, 0, 2) != 0 || le(ico, 2, 2) != 1) return Fail("not a valid .ico file");
  size_t count = le(ico, 4, 2);
  if (count == 0) return Fail("ico contains no images");
  if (ico.size() < 6 + 16 * count) return Fail("ico ICONDIRENTRY table truncated");
  auto width = [&](size_t i) {
    unsigned w = static_cast<unsigned char>(ico[6 + 16 * i]);
    return w == 0 ? 256u : w;
  };
  size_t chosen = count;
  for (unsigned want : {32u, 16u}) {
    for (size_t i = 0; i < count && chosen == count; ++i)
      if (width(i) == want) chosen = i;
  }
  if (chosen == count) chosen = 0;
  size_t entry = 6 + 16 * chosen;
  uint64_t size = le(ico, entry + 8, 4), offset = le(ico, entry + 12, 4);
  if (offset + size > ico.size()) return Fail("ico image data out of bounds");
  return ico.substr(offset, size);
}

}  // namespace ledgora::platform
