// The release manifest as a server sent it: any body gives a status, and
// an installer is offered only from the trusted host with a real digest.
#include "fuzz_support.h"
#include "require.h"
#include "updates/internal.h"
#include "updates/updates.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ledgora;
  updates::Service service;
  service.currentVersion = "v1.3.8";
  service.trustedHost = "ledgora.example";
  service.installDir = [] { return std::filesystem::path("/opt/ledgora"); };
  updates::Status s;
  s.current = service.currentVersion;
  auto answered = service.readManifest(fuzz::AsText(data, size), s);
  FUZZ_REQUIRE(answered.current == "v1.3.8");
  FUZZ_REQUIRE(!answered.updateRequired || answered.updateAvailable);
  FUZZ_REQUIRE(!answered.canInstall || answered.updateAvailable);
  if (answered.canInstall) {
    std::lock_guard lock(service.mu);
    FUZZ_REQUIRE(service.installer);
    auto url = updates::parseUrl(service.installer->url);
    FUZZ_REQUIRE(url && url->scheme == "https" && url->host == "ledgora.example" &&
                 url->port.empty());
    FUZZ_REQUIRE(service.installer->sha256.size() == 64);
  }
  (void)json::Json(answered).dump();
  return 0;
}
