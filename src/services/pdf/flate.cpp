#include "pdf/flate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <memory>

namespace ledgora::pdf {

namespace {

struct CompressorFree {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// One compressor per thread, kept: its tables are a few hundred KB, which
// fresh for every stream would cost more than compressing a page.
libdeflate_compressor* compressorFor(int level) {
  thread_local std::unique_ptr<libdeflate_compressor, CompressorFree> kept;
  thread_local int keptLevel = -1;
  if (!kept || keptLevel != level) {
    kept.reset(libdeflate_alloc_compressor(level));
    keptLevel = kept ? level : -1;
  }
  return kept.get();
}

}  // namespace

struct Deflater::State {
  z_stream zs{};
  int level = 6;    // the compressor's own level
  int current = 6;  // the level in force
  bool thorough = false;
  bool ready = false;
  bool failed = false;
  std::string out;
  size_t done = 0;

  // Runs deflate over the pending input, growing the output as needed.
  bool pump(int flush) {
    for (;;) {
      if (done == out.size()) out.resize(out.size() < 256 ? 256 : out.size() * 2);
      zs.next_out = reinterpret_cast<Bytef*>(out.data() + done);
      zs.avail_out = uInt(out.size() - done);
      int rc = deflate(&zs, flush);
      done = out.size() - zs.avail_out;
      if (rc == Z_STREAM_END) return true;
      if (rc != Z_OK && rc != Z_BUF_ERROR) return false;
      if (flush == Z_NO_FLUSH && zs.avail_in == 0) return true;
    }
  }
};

Deflater::Deflater(int level) : Deflater(level, false) {}

Deflater::Deflater(int level, bool thorough) : s_(std::make_unique<State>()) {
  s_->level = s_->current = level;
  s_->thorough = thorough;
  // A 4 KB window and a small hash: content streams repeat at short
  // distances, so this packs within a few bytes of zlib's defaults, while
  // the state (about 24 KB) is quick to reset and comes from the ordinary
  // heap instead of fresh pages.
  int windowBits = thorough ? 15 : 12, memLevel = thorough ? 9 : 6;
  s_->ready =
      deflateInit2(&s_->zs, level, Z_DEFLATED, windowBits, memLevel, Z_DEFAULT_STRATEGY) == Z_OK;
}

std::unique_ptr<Deflater> Deflater::Thorough() {
  return std::unique_ptr<Deflater>(new Deflater(9, true));
}

std::unique_ptr<Deflater> Deflater::Twin() const {
  return std::unique_ptr<Deflater>(new Deflater(s_->level, s_->thorough));
}

Deflater::~Deflater() {
  if (s_->ready) deflateEnd(&s_->zs);
}

void Deflater::Begin(int level) {
  if (level < 0) level = s_->level;
  s_->failed = !s_->ready || deflateReset(&s_->zs) != Z_OK;
  if (!s_->failed && level != s_->current) {
    s_->failed = deflateParams(&s_->zs, level, Z_DEFAULT_STRATEGY) != Z_OK;
    s_->current = level;
  }
  // A reset restores the level's own search limits. Level 9 follows chains
  // of up to 4096 matches; on a logo's alpha (long runs of one value) a
  // chain of 128 packs within a few percent in a quarter of the time.
  if (!s_->failed && s_->thorough && s_->current == 9)
    s_->failed = deflateTune(&s_->zs, 32, 258, 258, 128) != Z_OK;
  s_->out.clear();
  s_->done = 0;
}

void Deflater::Add(std::string_view data) {
  if (s_->failed || data.empty()) return;
  if (s_->out.empty()) s_->out.resize(data.size() / 4 + 64);
  s_->zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  s_->zs.avail_in = uInt(data.size());
  s_->failed = !s_->pump(Z_NO_FLUSH);
}

std::string Deflater::Finish() {
  if (s_->failed) return {};
  s_->zs.next_in = nullptr;
  s_->zs.avail_in = 0;
  if (!s_->pump(Z_FINISH)) return {};
  std::string out = std::move(s_->out);
  out.resize(s_->done);
  s_->out = std::string();
  s_->done = 0;
  return out;
}

std::string Deflater::Compress(std::string_view data, int level) {
  if (level < 0) level = s_->level;
  libdeflate_compressor* c = compressorFor(std::clamp(level, 0, 12));
  if (!c) return {};
  std::string out(libdeflate_zlib_compress_bound(c, data.size()), '\0');
  size_t n = libdeflate_zlib_compress(c, data.data(), data.size(), out.data(), out.size());
  out.resize(n);
  return out;
}

}  // namespace ledgora::pdf
