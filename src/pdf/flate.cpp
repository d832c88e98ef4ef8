/*
 * Compresses and expands whole zlib streams in memory, in one call each.
 */
#include "pdf/flate.h"

#include <zlib.h>

namespace ledgora::pdf {

std::string Deflate(std::string_view data, int level) {
  // compressBound gives the worst case, so compress2 can't run out of room; len comes back as the
  // size really used.
  uLongf bound = compressBound(uLong(data.size()));
  std::string out(bound, '\0');
  uLongf len = bound;
  // compress2 fails only on memory exhaustion or a bad level; both are
  // programming errors here, so an empty result is enough of a signal.
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &len,
                reinterpret_cast<const Bytef*>(data.data()), uLong(data.size()), level) != Z_OK)
    return {};
  out.resize(len);
  return out;
}

Result<std::string> Inflate(std::string_view data, size_t sizeHint) {
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return Fail("inflate: init failed");
  std::string out;
  // Only a starting guess, but never zero, since the loop grows it by doubling: 100 bytes without
  // a hint start at 464.
  out.resize(sizeHint > 0 ? sizeHint : data.size() * 4 + 64);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = uInt(data.size());
  size_t done = 0;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    if (done == out.size()) out.resize(out.size() * 2);
    zs.next_out = reinterpret_cast<Bytef*>(out.data() + done);
    zs.avail_out = uInt(out.size() - done);
    rc = inflate(&zs, Z_NO_FLUSH);
    done = out.size() - zs.avail_out;
    // Room was made above, so no progress with no input left means that the stream was cut short.
    if (rc == Z_BUF_ERROR && zs.avail_in == 0) break;  // truncated input
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
      inflateEnd(&zs);
      return Fail("inflate: corrupt data");
    }
  }
  inflateEnd(&zs);
  if (rc != Z_STREAM_END) return Fail("inflate: truncated data");
  out.resize(done);
  return out;
}

}  // namespace ledgora::pdf
