/*
 * Builds a zip byte by byte in memory, so tests can make archives with repeated names, false
 * sizes, shared or nested data and symlinks. Local records go into one string and central
 * directory records into another; the directory and the end record are then appended and the whole
 * is written out. Placed carries the offset, checksum and sizes from the first part to the second,
 * so both describe an entry alike.
 */
#include "zip_craft.h"

#include <zlib.h>

#include <fstream>
#include <stdexcept>

namespace ledgora::testing {
namespace {

void put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>((v >> 8) & 0xff);
}
// Low half first, as zip numbers are little-endian: 0x04034b50 comes out as the bytes 50 4b 03 04.
void put32(std::string& out, uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}

// Negative window bits give a bare deflate stream without the zlib header and trailer, as zip
// method 8 requires. The deflateBound buffer is large enough for a single Z_FINISH call to
// complete.
std::string rawDeflate(const std::string& in) {
  z_stream z{};
  if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  std::string out(deflateBound(&z, in.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

struct Placed {
  uint32_t offset, crc, compressed, size;
  uint16_t method;
};

// The local header and data of an entry written at `offset`.
std::string localRecord(const CraftedEntry& e, uint32_t offset, Placed& p) {
  std::string data = e.deflate ? rawDeflate(e.content) : e.content;
  // The checksum covers the uncompressed content. Only the uncompressed size can be overridden, so
  // a false declaredSize still sits beside the true compressed length.
  p = {offset,
       static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(e.content.data()),
                                   static_cast<uInt>(e.content.size()))),
       static_cast<uint32_t>(data.size()),
       e.declaredSize.value_or(static_cast<uint32_t>(e.content.size())),
       static_cast<uint16_t>(e.deflate ? 8 : 0)};
  std::string out;
  put32(out, 0x04034b50);
  put16(out, 20);
  put16(out, 0x0800);
  put16(out, p.method);
  put16(out, 0);
  put16(out, 0x21);  // time, date (1980-01-01)
  put32(out, p.crc);
  put32(out, p.compressed);
  put32(out, p.size);
  put16(out, static_cast<uint32_t>(e.name.size()));
  put16(out, 0);
  return out + e.name + data;
}

}  // namespace

void WriteCraftedZip(const std::filesystem::path& path, const std::vector<CraftedEntry>& entries) {
  std::string out, central;
  std::vector<Placed> placed(entries.size());
  std::vector<bool> written(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto& e = entries[i];
    Placed& p = placed[i];
    if (e.sharesDataOf) {
      // No data is written: the directory record points at the earlier entry's bytes. The index
      // must name an entry already placed, or the copied offset and sizes would still be zero.
      p = placed.at(*e.sharesDataOf);
    } else if (e.containsNext) {
      auto offset = static_cast<uint32_t>(out.size());
      CraftedEntry outer = e;
      outer.deflate = false;
      // The next entry's whole record becomes this one's stored data, which starts after the
      // 30-byte fixed header and the name. With an outer entry at 0 named "a.pdf", the inner
      // header is at 35.
      outer.content = localRecord(
          entries.at(i + 1), offset + 30 + static_cast<uint32_t>(e.name.size()), placed[i + 1]);
      out += localRecord(outer, offset, p);
      written[i + 1] = true;
    } else if (!written[i]) {
      out += localRecord(e, static_cast<uint32_t>(out.size()), p);
    }
    // A shared entry without a name of its own repeats the first one's.
    const std::string& name =
        e.sharesDataOf && e.name.empty() ? entries.at(*e.sharesDataOf).name : e.name;
    put32(central, 0x02014b50);
    put16(central, (3 << 8) | 20);  // made by Unix
    put16(central, 20);
    put16(central, 0x0800);
    put16(central, p.method);
    put16(central, 0);
    put16(central, 0x21);
    put32(central, p.crc);
    put32(central, p.compressed);
    put32(central, p.size);
    put16(central, static_cast<uint32_t>(name.size()));
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    // The upper 16 bits hold the Unix mode, file type included; the Unix host number above tells
    // readers to take them that way.
    put32(central, (e.symlink ? 0120777u : 0100644u) << 16);
    put32(central, p.offset);
    central += name;
  }
  uint32_t centralOffset = static_cast<uint32_t>(out.size());
  out += central;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<uint32_t>(entries.size()));
  put16(out, static_cast<uint32_t>(entries.size()));
  put32(out, static_cast<uint32_t>(central.size()));
  put32(out, centralOffset);
  put16(out, 0);
  std::ofstream(path, std::ios::binary) << out;
}

}  // namespace ledgora::testing
