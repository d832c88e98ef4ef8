// GIF: the first frame, decoded by giflib.
#include <gif_lib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <fmt/format.h>

#include "pdf/flate.h"
#include "pdf/image.h"
#include "pdf/image_bytes.h"

namespace ledgora::pdf {
namespace {

// Turns a GIF held in memory into an indexed PDF image whose samples are the GIF's own colour
// indices. gifRead feeds giflib from a GifSource cursor, which must outlive the open handle.
// DecodeGIF walks the records up to the first image descriptor, picking up transparency on the
// way, and then reads the lines in file order, because giflib decodes them as one sequential
// stream.
struct GifSource {
  const uint8_t* p;
  size_t left;
};

// Near the end of the input it returns fewer bytes than asked, which giflib reports as a failed
// read.
int gifRead(GifFileType* gif, GifByteType* buf, int len) {
  auto* src = static_cast<GifSource*>(gif->UserData);
  size_t n = std::min(size_t(len), src->left);
  std::memcpy(buf, src->p, n);
  src->p += n;
  src->left -= n;
  return int(n);
}

// giflib has no text for some of its codes (and none for 0, which a few
// failures leave behind).
std::string gifError(int code) {
  const char* text = GifErrorString(code);
  return fmt::format("read GIF: {}", text ? text : "damaged file");
}

}  // namespace

// The first frame only, read line by line so that its size is checked
// before any pixel memory is taken.
Result<ImageData> DecodeGIF(std::string_view bytes, Deflater& deflater) {
  GifSource src{reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
  int err = 0;
  GifFileType* gif = DGifOpen(&src, gifRead, &err);
  if (!gif) return Fail(gifError(err));
  // Closes the handle on every return below. Closing also frees the colour maps, so desc and map
  // are valid only inside this function.
  struct Closer {
    GifFileType* g;
    ~Closer() {
      int e = 0;
      DGifCloseFile(g, &e);
    }
  } closer{gif};
  GraphicsControlBlock gcb{};
  // Zero is a valid palette index, so the zeroed block alone would make colour 0 transparent.
  gcb.TransparentColor = NO_TRANSPARENT_COLOR;
  for (;;) {
    GifRecordType record;
    if (DGifGetRecordType(gif, &record) != GIF_OK) return Fail(gifError(gif->Error));
    if (record == TERMINATE_RECORD_TYPE) return Fail("read GIF: no image");
    if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) != GIF_OK) return Fail(gifError(gif->Error));
      // block[0] is the sub-block's length, and its data starts at block + 1.
      if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] == 4)
        DGifExtensionToGCB(4, block + 1, &gcb);
      // The remaining sub-blocks must be consumed before the next record type can be read.
      while (block)
        if (DGifGetExtensionNext(gif, &block) != GIF_OK) return Fail(gifError(gif->Error));
      continue;
    }
    if (record == IMAGE_DESC_RECORD_TYPE) break;
  }
  if (DGifGetImageDesc(gif) != GIF_OK) return Fail(gifError(gif->Error));
  const GifImageDesc& desc = gif->Image;
  const int w = desc.Width, h = desc.Height;
  if (w <= 0 || h <= 0) return Fail("read GIF: no image");
  TRY(checkSize("GIF", uint64_t(w), uint64_t(h), 1));
  // A frame's own colour table takes precedence over the file's shared one.
  const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
  if (!map || map->ColorCount < 1) return Fail("read GIF: no colour table");
  std::vector<GifPixelType> raster(size_t(w) * h);
  auto line = [&](int y) { return DGifGetLine(gif, raster.data() + size_t(y) * w, w) == GIF_OK; };
  if (desc.Interlace) {
    // With 10 rows the passes fill 0 and 8, then 4, then 2 and 6, then the odd rows.
    static const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (int y = start[pass]; y < h; y += step[pass])
        if (!line(y)) return Fail(gifError(gif->Error));
  } else {
    for (int y = 0; y < h; ++y)
      if (!line(y)) return Fail(gifError(gif->Error));
  }
  std::string palette;
  for (int i = 0; i < map->ColorCount; ++i) {
    palette += char(map->Colors[i].Red);
    palette += char(map->Colors[i].Green);
    palette += char(map->Colors[i].Blue);
  }
  ImageData img;
  img.width = w;
  img.height = h;
  // Indexed takes the highest index, not the count: 4 colours give 3 and 12 palette bytes.
  img.colorSpace =
      fmt::format("[/Indexed /DeviceRGB {} <{}>]", map->ColorCount - 1,
                  hexBytes(reinterpret_cast<const uint8_t*>(palette.data()), palette.size()));
  img.filter = "/FlateDecode";
  img.data = deflateSamples(raster.data(), raster.size(), deflater);
  // The mask is a range of indices, so index 5 alone becomes [5 5].
  if (gcb.TransparentColor >= 0) img.colorKeyMask = fmt::format("[{0} {0}]", gcb.TransparentColor);
  return img;  // GIF carries no resolution: 72 dpi
}

}  // namespace ledgora::pdf
