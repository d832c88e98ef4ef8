// A JPEG logo as chosen by the user: its header is read and the bytes go
// into the PDF as they are, but a CMYK one is decoded through libjpeg.
#include "fuzz_support.h"
#include "pdf/flate.h"
#include "pdf/image.h"
#include "require.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ledgora;
  pdf::Deflater deflater;
  auto image = pdf::ReadJPEG(fuzz::AsText(data, size), deflater);
  if (!image) {
    FUZZ_REQUIRE(!image.error().message.empty());
    return 0;
  }
  FUZZ_REQUIRE(image->width > 0 && image->height > 0);
  return 0;
}
