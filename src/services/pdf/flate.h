#pragma once
// zlib streams for PDF FlateDecode. Whole buffers go through libdeflate,
// which packs page content tighter than zlib in less time; streams fed in
// pieces go through zlib.
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"

namespace ledgora::pdf {

// One zlib compressor reused for every stream of a document: its state is
// set up once instead of for each stream.
class Deflater {
 public:
  explicit Deflater(int level = 6);
  // The tightest packing in reasonable time, for data compressed once and
  // kept (a logo shared by many documents): zlib's full window and level 9,
  // its match search cut short where level 9 would crawl along the long
  // runs of flat graphics.
  static std::unique_ptr<Deflater> Thorough();
  ~Deflater();
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  // The zlib stream of the data; empty only when the compressor itself
  // fails (out of memory). A level given holds for this stream only.
  std::string Compress(std::string_view data, int level = -1);

  // The same, fed in pieces: Begin, any number of Add, Finish. A level
  // given to Begin holds for that stream only.
  void Begin(int level = -1);
  void Add(std::string_view data);
  std::string Finish();

  // Another compressor set up as this one, for a second stream written at
  // the same time.
  std::unique_ptr<Deflater> Twin() const;

 private:
  Deflater(int level, bool thorough);
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace ledgora::pdf
