// The tray image picked out of an .ico lies inside the file.
#include "fuzz_support.h"
#include "platform/ico.h"
#include "require.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto ico = ledgora::fuzz::AsText(data, size);
  auto chosen = ledgora::platform::ChooseIcoImage(ico);
  if (!chosen) return 0;
  FUZZ_REQUIRE(chosen->data() >= ico.data());
  FUZZ_REQUIRE(chosen->data() + chosen->size() <= ico.data() + ico.size());
  return 0;
}
