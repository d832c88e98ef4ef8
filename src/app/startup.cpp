#include "app/startup.h"

#include <iostream>

#include "app/app.h"
#include "app/call.h"
#include "app/operations.h"
#include "app/services.h"
#include "datadir/datadir.h"
#include "db/open.h"
#include "logging/logging.h"
#include "packaging/packaging.h"

namespace ledgora::app {
namespace {

// Runs `fn` when the scope ends, in reverse order of declaration.
template <class F>
struct Defer {
  F fn;
  ~Defer() { fn(); }
};
template <class F>
Defer(F) -> Defer<F>;

}  // namespace

Status Run(const Options& options, const StartupHooks& hooks) {
  auto dataDir = TRY_WRAP(datadir::Resolve(options.dataDir), "resolve data dir");
  auto log = TRY_WRAP(logging::Setup(dataDir), "setup logging");
  Defer closeLog{[&] { log.close(); }};

  logging::Info("ledgora starting", {{"version", LEDGORA_VERSION},
                                     {"dataDir", dataDir},
                                     {"logFile", log.logPath},
                                     {"flatpak", packaging::IsPackaged()}});

  if (hooks.applyPendingRestore) {
    if (auto restored = hooks.applyPendingRestore(dataDir); !restored) {
      logging::Error("pending restore did not apply", {{"err", restored.error()}});
    }
  }

  auto opened = db::Open(dataDir);
  if (!opened) {
    logging::Error("open database", {{"err", opened.error()}});
    return tl::unexpected(Wrap("open database", opened.error()));
  }
  auto database = *opened;
  Defer closeDb{[&] { database->Close(); }};

  auto services = Services::Build(database, dataDir);
  bool packaged = packaging::IsPackaged();
  if (options.call) {
    HeadlessDesktop desktop;
    App app{dataDir, LEDGORA_VERSION, log.logPath, packaged, &desktop};
    return RunCall(BuildOperations(app, *services), *options.call, std::cout);
  }
  RunLaunchHousekeeping(*services);
  return Ok();
}

}  // namespace ledgora::app
