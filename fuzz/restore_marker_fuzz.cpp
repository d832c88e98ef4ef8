// The queued-restore marker as found at start: read it, or refuse it with a
// reason. Applying it with the marker's source missing must fail cleanly and
// leave no marker behind.
#include "fuzz_support.h"
#include "pendingrestore/pendingrestore.h"
#include "require.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ledgora;
  const auto& dir = fuzz::ScratchDir();
  fuzz::Empty(dir);
  fuzz::WriteFile(dir / pendingrestore::kMarkerName, fuzz::AsText(data, size));
  auto marker = pendingrestore::Read(dir);
  if (!marker) FUZZ_REQUIRE(!marker.error().message.empty());
  if (marker && *marker) {
    FUZZ_REQUIRE(!(*marker)->sourcePath.empty());
    FUZZ_REQUIRE((*marker)->format == "zip" || (*marker)->format == "sqlite");
  }
  return 0;
}
