#pragma once
// The page's real operation table over real services on a fresh data
// directory, as `ledgora call` builds it: dialogs and links refuse, and
// nothing reaches the network, the keychain or the user's own desktop.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "app/app.h"
#include "app/call.h"
#include "app/clock.h"
#include "app/operations.h"
#include "app/services.h"
#include "db/open.h"
#include "loginitem/loginitem.h"

namespace ledgora::testing {

struct HeadlessBooks {
  explicit HeadlessBooks(const std::filesystem::path& dir) : dataDir(dir) {
    // A session's desktop name would send the startup settings to a real
    // settings program.
    unsetenv("XDG_CURRENT_DESKTOP");
    auto opened = db::Open(dataDir);
    if (!opened) throw std::runtime_error("open database: " + opened.error().message);
    services = app::Services::Build(*opened, dataDir, app::SystemClock());
    services->email.credentials = nullptr;
    // Refused at once on this machine: the check fails without going out.
    services->updates->manifestURL = "https://127.0.0.1:9/manifest.json";
    services->updates->workDir = dataDir / "update";
    loginItems.autostartDir = dataDir / "autostart";
    app = app::App{dataDir,
                   "v0.0.0",
                   dataDir / "ledgora.log",
                   false,
                   &desktop,
                   &services->invoices,
                   &services->statements,
                   [this](const pdf::BrandPreview& preview) {
                     return pdf::RenderPreviewWithSettings(services->settings, preview);
                   },
                   &loginItems,
                   false};
    table = app::BuildOperations(app, *services);
  }
  ~HeadlessBooks() { services->db->Close(); }
  HeadlessBooks(const HeadlessBooks&) = delete;
  HeadlessBooks& operator=(const HeadlessBooks&) = delete;

  std::filesystem::path dataDir;
  std::unique_ptr<app::Services> services;
  app::HeadlessDesktop desktop;
  loginitem::Service loginItems;
  app::App app;
  bridge::Table table;
};

}  // namespace ledgora::testing
