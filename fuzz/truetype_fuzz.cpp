// Any text drawn in the embedded Unicode font: the document comes out with
// a subset of the font holding what was drawn.
#include "fuzz_support.h"
#include "pdf/toolkit.h"
#include "pdf/truetype.h"
#include "pdf/writer.h"
#include "require.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ledgora;
  auto text = fuzz::AsText(data, size);
  // Parsed once, as the program does: the subsetting is what each run tests.
  static const auto font = *pdf::TrueTypeFont::Parse(pdf::UnicodeFontBytes());
  pdf::Document doc;
  doc.AddUTF8Font("DejaVu", "", font);
  doc.AddPage();
  doc.SetFont("DejaVu", "", 10);
  doc.CellFormat(40, 6, text.substr(0, 64), "1", 1, "R", false, "");
  doc.MultiCell(0, 5, text, "", "L", false);
  auto out = doc.Output();
  if (!out) {
    FUZZ_REQUIRE(!out.error().message.empty());
    return 0;
  }
  FUZZ_REQUIRE(out->starts_with("%PDF-"));
  return 0;
}
