#pragma once
// The native window around the interface: one window with a web view that
// serves the compiled-in interface, the bridge from the page, a tray icon,
// and one running instance per session.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/embedded.h"
#include "base/error.h"
#include "base/json.h"
#include "platform/desktop.h"

namespace ledgora::platform {

struct Screen {
  bool current = false;
  int logicalWidth = 0, logicalHeight = 0;  // in window units
  int width = 0, height = 0;                // as reported by the device
};

// Window operations; the shell runs them on its interface thread.
class Window {
 public:
  virtual ~Window() = default;
  virtual Result<std::vector<Screen>> Screens() = 0;
  virtual std::pair<int, int> Size() = 0;
  virtual void SetSize(int width, int height) = 0;
  virtual void Centre() = 0;
  virtual void BringToFront() = 0;  // un-minimise, show, raise
  virtual void Hide() = 0;
  virtual bool IsMaximised() = 0;
  virtual bool IsFullScreen() = 0;
  virtual bool IsMinimised() = 0;
};

struct ShellOptions {
  std::string title;
  int width = 1280, height = 800, minWidth = 960, minHeight = 600;
  std::span<const EmbeddedFile> files;  // the interface, "index.html" first to load
  std::string contentSecurityPolicy;
  std::filesystem::path webDataDir;   // the page's local storage lives here
  std::string trayIconPng;            // bytes; empty: no icon
  std::filesystem::path trayIconDir;  // where the icon file is written for the tray
  bool automation = false;            // let WebKitWebDriver drive the window
  // An origin such as "http://127.0.0.1:5173" to load the interface from
  // instead of `files`; the page there gets the bridge too. Empty: none.
  std::string devServer;
};

struct ShellCallbacks {
  // A bridge call from the page: JSON result text, or the error text. Runs
  // on a worker thread.
  std::function<Result<std::string>(const std::string& path, const std::string& argsJson)> call;
  // Whether a call may wait on the user or the network; such calls run
  // beside the workers rather than on one.
  std::function<bool(const std::string& path)> waits;
  // The window exists (fit it to the screen here).
  std::function<void(Window&)> started;
  // Quitting: save what must be saved. Runs on the interface thread.
  std::function<void(Window&)> beforeQuit;
  // A second launch's arguments (after the program name); answers its exit
  // status and writes its output. Runs on a thread of its own.
  std::function<int(const std::vector<std::string>& args, std::string& out, std::string& err)>
      remote;
};

class Shell : public Desktop {
 public:
  // Registers the single-instance identifier. When another instance is
  // running under it, hands it these arguments (after the program name) and
  // answers its exit status.
  static std::unique_ptr<Shell> Create(const std::string& appId);
  virtual std::optional<int> ForwardToRunningInstance(const std::vector<std::string>& args,
                                                      bool onlyIfRunning) = 0;
  // Shows the window and runs until the program quits.
  virtual Status Run(const ShellOptions& options, ShellCallbacks callbacks) = 0;
  // Dispatches the DOM event `name` on the page's window, its `detail`
  // worked out by `detail` on the interface thread just before, so what
  // comes in meanwhile goes with it. From any thread; dropped while the
  // page shown is not ours.
  virtual void SendToPage(const std::string& name, std::function<json::Json()> detail) = 0;
};

}  // namespace ledgora::platform
