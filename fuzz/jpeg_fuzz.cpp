// A JPEG logo as chosen by the user: only its header is read, the bytes go
// into the PDF as they are.
#include "fuzz_support.h"
#include "pdf/image.h"
#include "require.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ledgora;
  auto image = pdf::ReadJPEG(fuzz::AsText(data, size));
  if (!image) {
    FUZZ_REQUIRE(!image.error().message.empty());
    return 0;
  }
  FUZZ_REQUIRE(image->width > 0 && image->height > 0);
  return 0;
}
