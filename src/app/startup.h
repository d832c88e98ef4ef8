#pragma once
#include <filesystem>
#include <functional>
#include <string>

#include "app/cli.h"
#include "base/error.h"
#include "bridge/table.h"
#include "updates/updates.h"
#include "window/shell.h"

namespace ledgora::app {

struct StartupHooks {
  // Replaces the database with a queued restore before it is opened.
  std::function<Status(const std::filesystem::path& dataDir)> applyPendingRestore;
  // The window; without one the program runs its start-up and housekeeping
  // and ends.
  platform::Shell* shell = nullptr;
  // Points the update service elsewhere (tests: a local server and its CA).
  std::function<void(updates::Service&)> updates;
  // Takes the place of a single `call`: serves many operations over one
  // start-up, with dialogs refused as for `call` (the crash test's driver).
  std::function<Status(const bridge::Table&)> serve;
};

// The start-up spine: data directory, log, queued restore, database,
// services, launch housekeeping, the window; then shutdown in reverse.
Status Run(const Options& options, const StartupHooks& hooks = {});

}  // namespace ledgora::app
