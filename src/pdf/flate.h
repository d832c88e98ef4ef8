#pragma once
// zlib streams for PDF FlateDecode.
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
  ~Deflater();
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  // The zlib stream of the data; empty only when zlib itself fails. A
  // level given holds for this stream only.
  std::string Compress(std::string_view data, int level = -1);

  // The same, fed in pieces: Begin, any number of Add, Finish. A level
  // given to Begin holds for that stream only.
  void Begin(int level = -1);
  void Add(std::string_view data);
  std::string Finish();

 private:
  struct State;
  std::unique_ptr<State> s_;
};


}  // namespace ledgora::pdf
