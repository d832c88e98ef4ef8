#pragma once
// The layout toolkit's record of the font a document's text is set in,
// apart from the writer's own (which the Unicode font swaps in and out).
// Each document carries its own, so documents rendered on several threads
// never share it.
#include <string>
#include <string_view>

namespace ledgora::pdf {

struct DocState {
  std::string family = "Helvetica";
  std::string style;
  double size = 10;
  bool loaded = false;  // the Unicode font is registered in the document
  // The Unicode font's bytes; empty means the one compiled into the program.
  std::string_view unicodeFontBytes;
};

}  // namespace ledgora::pdf
