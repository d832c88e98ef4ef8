// window.json as left by an earlier run (or by hand): any content gives a
// usable window size.
#include "fuzz_support.h"
#include "require.h"
#include "windowstate/windowstate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ledgora;
  const auto& dir = fuzz::ScratchDir();
  fuzz::WriteFile(dir / "window.json", fuzz::AsText(data, size));
  auto s = windowstate::Load(dir);
  FUZZ_REQUIRE(s.width >= windowstate::kMinWidth && s.width <= 20000);
  FUZZ_REQUIRE(s.height >= windowstate::kMinHeight && s.height <= 20000);
  return 0;
}
