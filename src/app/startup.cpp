#include "app/startup.h"

#include <iostream>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include "app/app.h"
#include "app/call.h"
#include "app/clock.h"
#include "app/housekeeping.h"
#include "app/instance.h"
#include "app/operations.h"
#include "app/services.h"
#include "app/window.h"
#include "datadir/datadir.h"
#include "base/text.h"
#include "db/open.h"
#include "frontend/interface_files.h"
#include "logging/logging.h"
#include "loginitem/loginitem.h"
#include "packaging/packaging.h"
#include "platform/session.h"
#include "platform/ico.h"
#include "updates/updates.h"
#include "windowstate/windowstate.h"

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

constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:; font-src 'self' data:; connect-src 'self'; "
    "worker-src 'self' blob:; object-src 'none'; base-uri 'none'; form-action 'none'";

PreviewRenderer previewRenderer(const settings::Service& settings) {
  return [&settings](const BrandPreview& preview) {
    return pdf::RenderPreviewWithSettings(settings, preview);
  };
}

std::string trayIcon() {
  auto chosen = platform::ChooseIcoImage(packaging::ProgramIcon());
  if (!chosen) {
    logging::Warn("tray: icon load failed, icon will be missing", {{"err", chosen.error()}});
    return {};
  }
  return std::string(*chosen);
}

// A second launch: run its `call`, or bring the window forward. The launch
// names its folder in full; one meant for another folder is refused, as its
// books are not ours.
int answerSecondLaunch(const bridge::Table& table, platform::Window* window,
                       const std::filesystem::path& dataDir, const std::vector<std::string>& args,
                       std::string& out, std::string& err) {
  std::ostringstream errText;
  auto parsed = ParseArgs(args, errText);
  if (!parsed.options) {
    err = errText.str();
    return parsed.exitStatus;
  }
  std::filesystem::path theirs = parsed.options->dataDir;
  if (!theirs.is_absolute() || !SameDataDir(theirs, dataDir)) {
    err = fmt::format("ledgora: the Ledgora already running uses the data folder {}, not {} — "
                      "quit it and start again\n",
                      text::Quote(dataDir.string()), text::Quote(theirs.string()));
    return 1;
  }
  if (!parsed.options->call) {
    if (window) window->BringToFront();
    return 0;
  }
  std::ostringstream outText;
  if (auto ran = RunCall(table, *parsed.options->call, outText); !ran) {
    err = "ledgora: " + ran.error().message + "\n";
    return 1;
  }
  out = outText.str();
  return 0;
}

// The launch-time update check. Nobody waits for it: when the program ends
// first, its transfer is stopped rather than waited out.
class LaunchCheck {
 public:
  explicit LaunchCheck(updates::Service& service)
      : service_(service), thread_([&service] { service.Check(); }) {}
  ~LaunchCheck() {
    service_.Stop();
    thread_.join();
  }

 private:
  updates::Service& service_;
  std::thread thread_;
};

updates::Manager howInstalled(bool sandboxed) {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return updates::ManagerOf(ec ? std::filesystem::path() : exe, sandboxed);
}

Status runWindow(platform::Shell& shell, const App& app, const Services& services,
                 const std::filesystem::path& dataDir, bool automation) {
  auto table = BuildOperations(app, services);
  auto size = windowstate::Load(dataDir);
  platform::ShellOptions options{
      .title = "Ledgora",
      .width = size.width,
      .height = size.height,
      .minWidth = windowstate::kMinWidth,
      .minHeight = windowstate::kMinHeight,
      .files = interfaceFiles(),
      .contentSecurityPolicy = kContentSecurityPolicy,
      .webDataDir = dataDir / "webview",
      .trayIconPng = trayIcon(),
      .trayIconDir = dataDir / "icons",
      .automation = automation,
  };
  platform::Window* window = nullptr;
  platform::ShellCallbacks callbacks{
      .call = [&](const std::string& path, const std::string& argsJson) {
        return AnswerPageCall(table, path, argsJson);
      },
      .waits = [&](const std::string& path) {
        return table.LaneOf(path) == bridge::Lane::Waiting;
      },
      .started = [&](platform::Window& w) {
        window = &w;
        FitWindowToScreen(w);
      },
      .beforeQuit = [&](platform::Window& w) { SaveWindowState(w, dataDir); },
      .remote = [&](const std::vector<std::string>& args, std::string& out, std::string& err) {
        return answerSecondLaunch(table, window, dataDir, args, out, err);
      },
  };
  return shell.Run(options, std::move(callbacks));
}

}  // namespace

Status Run(const Options& options, const StartupHooks& hooks) {
  auto dataDir = TRY_WRAP(datadir::Resolve(options.dataDir), "resolve data dir");
  auto log = TRY_WRAP(logging::Setup(dataDir), "setup logging");
  Defer closeLog{[&] { log.close(); }};

  bool packaged = packaging::IsPackaged();
  logging::Info("ledgora starting", {{"version", LEDGORA_VERSION},
                                     {"dataDir", dataDir},
                                     {"logFile", log.logPath},
                                     {"flatpak", packaged}});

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

  auto clock = ClockFromEnvironment();
  auto services = Services::Build(database, dataDir, *clock);
  auto installedBy = howInstalled(packaged);
  services->updates->ManagedByStore(installedBy);
  if (hooks.updates) hooks.updates(*services->updates);
  loginitem::Service loginItems{.packaged = packaged};
  if (packaged) {
    // Inside the sandbox the entry only records what the desktop granted.
    loginItems.autostartDir = dataDir / "autostart";
    loginItems.requestBackground = [](bool on) -> Result<bool> {
      auto exe = TRY(loginitem::Executable());
      return platform::RequestBackground(on, {exe.string()});
    };
  }
  if (options.call || hooks.serve) {
    HeadlessDesktop desktop;
    App app{dataDir, LEDGORA_VERSION, log.logPath, packaged, &desktop, &services->invoices,
            &services->statements, previewRenderer(services->settings), &loginItems,
            installedBy != updates::Manager::None};
    auto table = BuildOperations(app, *services);
    if (hooks.serve) return hooks.serve(table);
    return RunCall(table, *options.call, std::cout);
  }
  LaunchCheck launchCheck(*services->updates);
  RunPass(LaunchJobs(*services));
  if (!hooks.shell) return Ok();
  Scheduler scheduler(*clock, HourlyJobs(*services));
  scheduler.Start();

  App app{dataDir, LEDGORA_VERSION, log.logPath, packaged, hooks.shell, &services->invoices,
          &services->statements, previewRenderer(services->settings), &loginItems,
          installedBy != updates::Manager::None};
  services->updates->SetQuit([shell = hooks.shell] { shell->Quit(); });
  if (auto ran = runWindow(*hooks.shell, app, *services, dataDir, options.automation); !ran) {
    logging::Error("window", {{"err", ran.error()}});
    return tl::unexpected(Wrap("run window", ran.error()));
  }
  return Ok();
}

}  // namespace ledgora::app
