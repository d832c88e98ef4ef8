#include "app/startup.h"

#include <iostream>
#include <sstream>

#include <fmt/format.h>

#include "app/app.h"
#include "app/book_changes.h"
#include "app/books.h"
#include "app/call.h"
#include "app/dev_server.h"
#include "app/instance.h"
#include "app/operations.h"
#include "app/window.h"
#include "base/text.h"
#include "datadir/datadir.h"
#include "embeddedui/interface_files.h"
#include "logging/logging.h"
#include "packaging/packaging.h"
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
// Lets `Defer x{[&] { ... }}` deduce the lambda's type, which has no name to write out.
template <class F>
Defer(F) -> Defer<F>;

// Scripts and connections are limited to the page's own origin, so a feature that loads code or
// data from another host fails until its source is listed here. Inline styles are allowed, inline
// scripts are not.
constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:; font-src 'self' data:; connect-src 'self'; "
    "worker-src 'self' blob:; object-src 'none'; base-uri 'none'; form-action 'none'";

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
    err = fmt::format(
        "ledgora: the Ledgora already running uses the data folder {}, not {} — "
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

// The window comes up at once; its calls wait for the books.
Status runWindow(platform::Shell& shell, const BooksOpening& books,
                 const std::filesystem::path& dataDir, const Options& launch) {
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
      .automation = launch.automation,
      .devServer = DevServerToUse(launch.devServer).value_or(""),
  };
  platform::Window* window = nullptr;
  platform::ShellCallbacks callbacks{
      .call = [&](const std::string& path, const std::string& argsJson) -> Result<std::string> {
        auto opened = TRY(books.Wait());
        PageCallScope fromThePage;
        return AnswerPageCall(opened->table, path, argsJson);
      },
      // Until the books are open every call may wait on them, so none holds
      // a worker meanwhile.
      .waits =
          [&](const std::string& path) {
            if (!books.Ready()) return true;
            // Books that did not open answer every call at once with the reason.
            auto opened = books.Wait();
            return opened && (*opened)->table.LaneOf(path) == bridge::Lane::Waiting;
          },
      .started =
          [&](platform::Window& w) {
            window = &w;
            FitWindowToScreen(w);
          },
      .beforeQuit = [&](platform::Window& w) { SaveWindowState(w, dataDir); },
      .remote =
          [&](const std::vector<std::string>& args, std::string& out, std::string& err) {
            auto opened = books.Wait();
            if (!opened) {
              err = "ledgora: " + opened.error().message + "\n";
              return 1;
            }
            return answerSecondLaunch((*opened)->table, window, dataDir, args, out, err);
          },
  };
  return shell.Run(options, std::move(callbacks));
}

}  // namespace

Status Run(const Options& options, const StartupHooks& hooks) {
  auto dataDir = TRY_WRAP(datadir::Resolve(options.dataDir), "resolve data dir");
  auto log = TRY_WRAP(logging::Setup(dataDir), "setup logging");
  Defer closeLog{[&] { log.close(); }};

  bool inFlatpak = packaging::InFlatpak();
  logging::Info("ledgora starting",
                {{"version", LEDGORA_VERSION},
                 {"dataDir", dataDir},
                 {"logFile", log.logPath},
                 {"installedBy", updates::InstalledBy(updates::ThisCopy(inFlatpak))}});

  if (options.call || hooks.serve || !hooks.shell) {
    auto books = TRY(OpenBooks(dataDir, inFlatpak, hooks));
    if (!hooks.shell && !options.call && !hooks.serve) {
      books->RunLaunchJobs();
      return Ok();
    }
    HeadlessDesktop desktop;
    books->Bind(&desktop, log.logPath);
    if (hooks.serve) return hooks.serve(books->table);
    return RunCall(books->table, *options.call, std::cout);
  }

  // The web process and the page load take longest; they start while the
  // database opens and the launch jobs run. A database that cannot open
  // closes the window again.
  BooksOpening books(dataDir, inFlatpak, hooks, log.logPath,
                     [shell = hooks.shell] { shell->Quit(); });
  auto ran = runWindow(*hooks.shell, books, dataDir, options);
  auto opened = books.Wait();
  auto closing = books.Finish();
  if (!opened) return tl::unexpected(opened.error());
  if (!ran) {
    logging::Error("window", {{"err", ran.error()}});
    return tl::unexpected(Wrap("run window", ran.error()));
  }
  return Ok();
}

}  // namespace ledgora::app
