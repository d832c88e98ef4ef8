// A file handed to restore as a backup zip: checked when the user picks it,
// and when the checks pass, applied as the next start would.
#include "fuzz_support.h"
#include "pendingrestore/pendingrestore.h"
#include "require.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ledgora;
  namespace fs = std::filesystem;
  const auto& scratch = fuzz::ScratchDir();
  fuzz::Empty(scratch);
  auto dataDir = scratch / "data";
  fs::create_directories(dataDir);
  auto backup = scratch / "backup.zip";
  fuzz::WriteFile(backup, fuzz::AsText(data, size));

  auto queued = pendingrestore::CheckAndQueue(dataDir, backup.string());
  if (!queued) {
    FUZZ_REQUIRE(!queued.error().message.empty());
    FUZZ_REQUIRE(!fs::exists(dataDir / pendingrestore::kMarkerName));
    return 0;
  }
  auto applied = pendingrestore::ApplyIfPending(dataDir);
  if (!applied) FUZZ_REQUIRE(!applied.error().message.empty());
  // Applied or not, the restore is not queued again.
  FUZZ_REQUIRE(!fs::exists(dataDir / pendingrestore::kMarkerName));
  return 0;
}
