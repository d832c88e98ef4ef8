// The window on GTK 3 and WebKitGTK, the tray through AppIndicator, and the
// single instance through GtkApplication.
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <map>

#include <fmt/format.h>

#include "base/file_name.h"
#include "base/json.h"
#include "base/url.h"
#include "base/worker_pool.h"
#include "files/files.h"
#include "logging/logging.h"
#include "window/linux/main_thread.h"
#include "window/shell.h"

namespace ledgora::platform {
namespace {

using linux_::PostToMain;
using linux_::RunOnMain;

constexpr const char* kOrigin = "app://localhost/";

// A null string matches nothing, so URIs straight from WebKit can be passed without a check.
bool startsWith(const char* s, const char* prefix) {
  return s && std::string_view(s).starts_with(prefix);
}

// Picks the type by a case-sensitive suffix. The dot is part of each suffix, so "app.mjs" does not
// match ".js" and "data.json" does not either; an unlisted ending is served as plain bytes.
std::string mimeType(std::string_view path) {
  static const std::pair<const char*, const char*> kTypes[] = {
      {".html", "text/html"},       {".js", "text/javascript"},    {".mjs", "text/javascript"},
      {".css", "text/css"},         {".json", "application/json"}, {".svg", "image/svg+xml"},
      {".png", "image/png"},        {".ico", "image/x-icon"},      {".woff2", "font/woff2"},
      {".woff", "font/woff"},       {".ttf", "font/ttf"},          {".wasm", "application/wasm"},
      {".map", "application/json"}, {".txt", "text/plain"},        {".pdf", "application/pdf"},
  };
  for (auto [ext, type] : kTypes)
    if (path.ends_with(ext)) return type;
  return "application/octet-stream";
}

// Asks the bus whether some process owns the name, without claiming it. No bus, an error or no
// answer within 2000 ms all read as "nobody".
bool sessionBusHasOwner(const std::string& name) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    g_clear_error(&error);
    return false;
  }
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000,
      nullptr, &error);
  gboolean owned = FALSE;
  if (reply) {
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
  }
  // Clears the error of a failed call; after a good reply it is null and this does nothing.
  g_clear_error(&error);
  g_object_unref(bus);
  return owned;
}

// One object is both the application shell and its window, so callbacks can be given *this for
// either role. GTK and WebKit are touched on the main thread only: methods that may be called from
// elsewhere go through RunOnMain when they need an answer and PostToMain when they do not. Calls
// from the page and from later launches take the opposite way, from the main thread to lanes_, and
// their replies are posted back. Run must come before anything that needs the window, which exists
// only once the first command line has been handled.
class LinuxShell final : public Shell, public Window {
 public:
  // With this flag a launch arrives as a "command-line" signal in the first instance, whether it
  // is that instance's own or one forwarded by another process; onCommandLine tells them apart.
  explicit LinuxShell(const std::string& appId)
      : app_(gtk_application_new(appId.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE)) {}
  ~LinuxShell() override { g_object_unref(app_); }

  // Returns the exit status when another instance took the arguments. An empty result means
  // nothing was forwarded, and the caller may go on to Run.
  std::optional<int> ForwardToRunningInstance(const std::vector<std::string>& args,
                                              bool onlyIfRunning) override {
    // Registering would make this process the first instance if there were none, so a caller that
    // only wants a running one has the bus asked beforehand.
    if (onlyIfRunning &&
        !sessionBusHasOwner(g_application_get_application_id(G_APPLICATION(app_)))) {
      return std::nullopt;
    }
    // Becoming the first instance starts the toolkit, which needs a display;
    // without one, Run reports it.
    if (!onlyIfRunning && !gtk_init_check(nullptr, nullptr)) return std::nullopt;
    GError* error = nullptr;
    // Claims the name, or finds that it is taken and makes this application object a remote for
    // its owner.
    if (!g_application_register(G_APPLICATION(app_), nullptr, &error)) {
      logging::Warn("could not register the single-instance name; running on our own",
                    {{"err", error ? error->message : "unknown"}});
      g_clear_error(&error);
      return std::nullopt;
    }
    if (g_application_get_is_remote(G_APPLICATION(app_))) {
      // The first element stands in for the program name, which the receiver drops: one argument
      // "x" is sent as {"ledgora", "x"} with a count of 2 and a closing null.
      std::vector<std::string> all{"ledgora"};
      all.insert(all.end(), args.begin(), args.end());
      std::vector<char*> argv;
      // These pointers reach into the strings of `all`, which must not change until
      // g_application_run returns.
      for (auto& a : all) argv.push_back(a.data());
      argv.push_back(nullptr);
      // For a remote this sends the command line to the first instance and returns the exit status
      // set there.
      return g_application_run(G_APPLICATION(app_), static_cast<int>(all.size()), argv.data());
    }
    return std::nullopt;
  }

  // Blocks until the main loop ends. Everything the signal handlers read (options_, callbacks_,
  // files_, lanes_) is filled in before the loop starts.
  Status Run(const ShellOptions& options, ShellCallbacks callbacks) override {
    if (!gtk_init_check(nullptr, nullptr)) {
      return Fail(
          "cannot open the display — Ledgora needs a graphical session (DISPLAY or "
          "WAYLAND_DISPLAY)");
    }
    options_ = options;
    // The trailing "/" keeps port 5173 from also admitting 51730.
    if (!options_.devServer.empty()) devPrefix_ = options_.devServer + "/";
    callbacks_ = std::move(callbacks);
    // Only views are stored, so the embedded bytes must outlive the shell. If a name occurs twice,
    // the later file wins.
    for (const auto& f : options_.files) files_[std::string(f.name)] = f.data;
    // Must exist before the loop runs, since bridge messages and forwarded launches post to it.
    lanes_ = std::make_unique<CallLanes>();
    GError* error = nullptr;
    // ForwardToRunningInstance may have registered already. A failure here is only logged, and the
    // window still opens.
    if (!g_application_get_is_registered(G_APPLICATION(app_)) &&
        !g_application_register(G_APPLICATION(app_), nullptr, &error)) {
      logging::Warn("could not register the single-instance name; running on our own",
                    {{"err", error ? error->message : "unknown"}});
      g_clear_error(&error);
    }
    if (!g_application_get_dbus_connection(G_APPLICATION(app_))) {
      logging::Warn("no session bus: a second launch will open a second window");
    }
    // Connected before the loop starts, or this process's own command line would pass unheard and
    // no window would be created.
    g_signal_connect(app_, "command-line", G_CALLBACK(onCommandLine), this);
    // Only a program name is passed on; this local launch serves to trigger createWindow.
    char name[] = "ledgora";
    char* argv[] = {name, nullptr};
    int status = g_application_run(G_APPLICATION(app_), 1, argv);
    // Finish calls still running before services go away.
    lanes_.reset();
    if (status != 0) return Fail(fmt::format("window loop ended with status {}", status));
    return Ok();
  }

  void SendToPage(const std::string& name, std::function<json::Json()> detail) override {
    // The detail is computed on the main thread when the job runs, not when this is called. Bytes
    // that are not valid UTF-8 are replaced while dumping, where the default would throw.
    PostToMain([this, name, detail = std::move(detail)] {
      // Worked out even when nobody is there to hear it: what it gathered
      // is then for a page that reads afresh.
      auto text = detail().dump(-1, ' ', false, json::Json::error_handler_t::replace);
      // Checked at delivery time, since the view may not exist yet or may show something else by
      // then.
      if (!view_ || !isOurPage(webkit_web_view_get_uri(view_))) return;
      // The name and detail travel as arguments, never as script text.
      GVariantDict args;
      g_variant_dict_init(&args, nullptr);
      g_variant_dict_insert(&args, "name", "s", name.c_str());
      g_variant_dict_insert(&args, "detail", "s", text.c_str());
      // The -1 says the script is null-terminated. With no world named it runs in the page's own
      // world, where the page's listeners are.
      webkit_web_view_call_async_javascript_function(view_, kDispatchEvent, -1,
                                                     g_variant_dict_end(&args), nullptr, nullptr,
                                                     nullptr, onEventDispatched, nullptr);
    });
  }

  // Desktop
  Result<std::string> SaveFileDialog(const std::string& title, const std::string& defaultName,
                                     const std::vector<FileFilter>& filters) override {
    return runDialog(GTK_FILE_CHOOSER_ACTION_SAVE, title, defaultName, filters);
  }
  Result<std::string> OpenFileDialog(const std::string& title,
                                     const std::vector<FileFilter>& filters) override {
    return runDialog(GTK_FILE_CHOOSER_ACTION_OPEN, title, "", filters);
  }
  Result<std::string> ChooseFolderDialog(const std::string& title) override {
    return runDialog(GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, title, "", {});
  }
  // Web links are launched in their parsed form; everything else is taken as a file path and
  // turned into a file URI first.
  Status OpenDefault(const std::string& pathOrUri) override {
    Status result = Ok();
    // The lambda cannot return a value, so failures are stored in `result`; RunOnMain waits, which
    // keeps the captured references valid.
    RunOnMain([&] {
      std::string uri = pathOrUri;
      if (url::IsWebLink(uri)) {
        uri = url::Parse(uri)->text;
      } else {
        GError* error = nullptr;
        // Fails for a relative path, since a file URI can only hold an absolute one.
        gchar* fileUri = g_filename_to_uri(pathOrUri.c_str(), nullptr, &error);
        if (!fileUri) {
          result = Fail(error ? error->message : "not an absolute path");
          g_clear_error(&error);
          return;
        }
        uri = fileUri;
        g_free(fileUri);
      }
      GError* error = nullptr;
      if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
        result = Fail(error ? error->message : "no handler");
        g_clear_error(&error);
      }
    });
    return result;
  }
  void Quit() override {
    // A moment's grace lets replies already on their way (such as the one to
    // the call that asked us to quit) reach their callers.
    linux_::PostToMainAfter(150, [this] {
      // Several requests may each have set a timer; the first to fire wins, so beforeQuit runs at
      // most once.
      if (quitting_.exchange(true)) return;
      if (window_ && callbacks_.beforeQuit) callbacks_.beforeQuit(*this);
      // Ends the loop even though the application is held; Run then carries on and winds down the
      // lanes.
      g_application_quit(G_APPLICATION(app_));
    });
  }

  // Window
  Result<std::vector<Screen>> Screens() override {
    // Stays empty when there is no display, which is reported as an error at the end.
    std::vector<Screen> out;
    RunOnMain([&] {
      GdkDisplay* display = gdk_display_get_default();
      if (!display) return;
      // Before the window exists no monitor is marked as current.
      GdkMonitor* current =
          window_ ? gdk_display_get_monitor_at_window(display, gtk_widget_get_window(window_))
                  : nullptr;
      for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        GdkMonitor* m = gdk_display_get_monitor(display, i);
        GdkRectangle r;
        gdk_monitor_get_geometry(m, &r);
        int scale = gdk_monitor_get_scale_factor(m);
        // GDK reports sizes in logical units, so the physical size is multiplied out: 1920x1080 at
        // scale 2 is listed as 1920x1080 and 3840x2160.
        out.push_back({m == current, r.width, r.height, r.width * scale, r.height * scale});
      }
    });
    if (out.empty()) return Fail("no screens reported");
    return out;
  }
  // Gives {0, 0} while there is no window.
  std::pair<int, int> Size() override {
    int w = 0, h = 0;
    RunOnMain([&] {
      if (window_) gtk_window_get_size(GTK_WINDOW(window_), &w, &h);
    });
    return {w, h};
  }
  void SetSize(int width, int height) override {
    RunOnMain([&] {
      if (window_) gtk_window_resize(GTK_WINDOW(window_), width, height);
    });
  }
  void Centre() override {
    RunOnMain([&] {
      if (!window_) return;
      GdkDisplay* display = gdk_display_get_default();
      GdkMonitor* m = gdk_display_get_monitor_at_window(display, gtk_widget_get_window(window_));
      // The window's own monitor is preferred, the primary one is the fallback, and with neither
      // the window stays where it is.
      if (!m) m = gdk_display_get_primary_monitor(display);
      if (!m) return;
      GdkRectangle r;
      gdk_monitor_get_workarea(m, &r);
      int w, h;
      gtk_window_get_size(GTK_WINDOW(window_), &w, &h);
      // The work area leaves out panels. With an area at (0, 30) of 1920x1050 and a 1200x800
      // window, the result is x = 360 and y = 30 + 125 = 155. The max keeps the top left corner in
      // view when the window is larger than the area.
      gtk_window_move(GTK_WINDOW(window_), r.x + std::max(0, (r.width - w) / 2),
                      r.y + std::max(0, (r.height - h) / 2));
    });
  }
  void BringToFront() override {
    RunOnMain([&] {
      if (!window_) return;
      // Covers a minimised, a hidden and a merely covered window in turn, because presenting is
      // wanted whatever state it was left in.
      gtk_window_deiconify(GTK_WINDOW(window_));
      gtk_widget_show(window_);
      gtk_window_present(GTK_WINDOW(window_));
      // Raise without leaving the window pinned above others.
      gtk_window_set_keep_above(GTK_WINDOW(window_), TRUE);
      gtk_window_set_keep_above(GTK_WINDOW(window_), FALSE);
    });
  }
  // The page stays loaded, so BringToFront shows it as it was left.
  void Hide() override {
    RunOnMain([&] {
      if (window_) gtk_widget_hide(window_);
    });
  }
  bool IsMaximised() override { return hasState(GDK_WINDOW_STATE_MAXIMIZED); }
  bool IsFullScreen() override { return hasState(GDK_WINDOW_STATE_FULLSCREEN); }
  bool IsMinimised() override { return hasState(GDK_WINDOW_STATE_ICONIFIED); }

 private:
  // Our compiled-in interface, or the dev server this run was given.
  bool isOurPage(const char* uri) const {
    // The check for an empty prefix matters: every string starts with the empty one, so without it
    // any address would count as ours in a run with no dev server.
    return startsWith(uri, kOrigin) || (!devPrefix_.empty() && startsWith(uri, devPrefix_.c_str()));
  }

  // False when there is no window, or when it has not been realised and so has no GdkWindow yet.
  bool hasState(GdkWindowState flag) {
    bool on = false;
    RunOnMain([&] {
      GdkWindow* w = window_ ? gtk_widget_get_window(window_) : nullptr;
      on = w && (gdk_window_get_state(w) & flag);
    });
    return on;
  }

  // Shared by the three dialogs. A cancelled dialog gives an empty string, not an error. The
  // calling thread is held until the user answers.
  Result<std::string> runDialog(GtkFileChooserAction action, const std::string& title,
                                const std::string& defaultName,
                                const std::vector<FileFilter>& filters) {
    std::string chosen;
    RunOnMain([&] {
      const char* accept = action == GTK_FILE_CHOOSER_ACTION_SAVE ? "_Save" : "_Open";
      GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
          title.c_str(), window_ ? GTK_WINDOW(window_) : nullptr, action, accept, "_Cancel");
      GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
      for (const auto& f : filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, f.name.c_str());
        std::string_view patterns = f.pattern;
        // Splits on semicolons: "*.csv;*.txt" adds "*.csv" in the first round and "*.txt" in the
        // second. When no semicolon is left, substr takes the whole rest and the loop ends.
        while (!patterns.empty()) {
          auto end = patterns.find(';');
          auto glob = filename::AnyCaseGlob(patterns.substr(0, end));
          gtk_file_filter_add_pattern(filter, glob.c_str());
          patterns = end == std::string_view::npos ? "" : patterns.substr(end + 1);
        }
        // The chooser takes over the new filter's floating reference, so it is not released here.
        gtk_file_chooser_add_filter(chooser, filter);
      }
      if (action == GTK_FILE_CHOOSER_ACTION_SAVE) {
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        if (!defaultName.empty()) gtk_file_chooser_set_current_name(chooser, defaultName.c_str());
      }
      // Runs a nested main loop, so jobs posted by other threads are still handled while the
      // dialog is open.
      if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        // The name can be null even after accepting, when the choice has no local path; the result
        // then stays empty.
        if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
          chosen = name;
          g_free(name);
        }
      }
      // A native dialog is not owned by any container, so this reference is ours to drop.
      g_object_unref(dialog);
    });
    return chosen;
  }

  // Runs on the main thread for each launch. A local one opens the window; a forwarded one is
  // answered by the remote callback, off the main thread so that the window stays responsive.
  static int onCommandLine(GApplication*, GApplicationCommandLine* cmdline, gpointer data) {
    auto* self = static_cast<LinuxShell*>(data);
    if (!g_application_command_line_get_is_remote(cmdline)) {
      self->createWindow();
      return 0;
    }
    gchar** argv = g_application_command_line_get_arguments(cmdline, nullptr);
    std::vector<std::string> args;
    // Skips the program name, so {"ledgora", "x"} becomes {"x"}. The list is copied because the
    // array is freed right after.
    for (gchar** a = argv && argv[0] ? argv + 1 : argv; a && *a; ++a) args.emplace_back(*a);
    g_strfreev(argv);
    // The caller waits until we let go of its command line.
    g_object_ref(cmdline);
    // A launch may ask for anything, slow or not: it never takes a worker.
    self->lanes_->Post(/*waits=*/true, [self, cmdline, args] {
      std::string out, err;
      // With no remote callback the launch counts as handled, with status 0 and no output.
      int status = self->callbacks_.remote ? self->callbacks_.remote(args, out, err) : 0;
      // The command line object is used on the main thread only, so the answer is carried back
      // there.
      PostToMain([cmdline, status, out, err] {
        // Passed through "%s" because the text may itself contain percent signs.
        if (!out.empty()) g_application_command_line_print(cmdline, "%s", out.c_str());
        if (!err.empty()) g_application_command_line_printerr(cmdline, "%s", err.c_str());
        g_application_command_line_set_exit_status(cmdline, status);
        // Drops the reference taken above. The status must be set before this, because letting go
        // is what ends the waiting process.
        g_object_unref(cmdline);
      });
    });
    return 0;
  }

  // Builds the web context, the view, the window and the tray, in that order. Handlers and
  // settings are in place before the first address is loaded, so the first page already gets them.
  void createWindow() {
    // Keeps a second local activation from building a second window.
    if (window_) return;
    auto dataDir = options_.webDataDir.string();
    auto cacheDir = (options_.webDataDir / "cache").string();
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", dataDir.c_str(), "base-cache-directory", cacheDir.c_str(), nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
    // The context holds its own reference to the data manager; the same goes for `content` and
    // `context` once the view is built.
    g_object_unref(data);
    // The memory cache is what lets the page use the faces and screen code
    // it preloads; without it each is read again when it is used, and the
    // first screen waited on those second reads. Pages are still not kept
    // (see disableUnusedFeatures).
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
    webkit_web_context_register_uri_scheme(context, "app", onScheme, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // As a secure scheme the page gets web features reserved for secure contexts, and CORS
    // requests to it are permitted.
    webkit_security_manager_register_uri_scheme_as_secure(security, "app");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");
    if (options_.automation) {
      webkit_web_context_set_automation_allowed(context, TRUE);
      g_signal_connect(context, "automation-started", G_CALLBACK(onAutomationStarted), this);
    }

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // The name given here and the detail after "::" in the signal below must match, or messages
    // arrive with nobody to answer them.
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "bridge",
                                                                           nullptr);
    g_signal_connect(content, "script-message-with-reply-received::bridge",
                     G_CALLBACK(onBridgeMessage), this);

    // These properties can be set only while the view is being constructed, which is why it is
    // made with g_object_new.
    view_ = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                     "is-controlled-by-automation", options_.automation, nullptr));
    g_object_unref(content);
    g_object_unref(context);
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    // The web inspector is offered in automation runs only.
    webkit_settings_set_enable_developer_extras(settings, options_.automation);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    disableUnusedFeatures(settings);
    GdkRGBA white = {1, 1, 1, 1};
    webkit_web_view_set_background_color(view_, &white);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(onDecidePolicy), this);
    g_signal_connect(view_, "create", G_CALLBACK(onCreate), this);

    window_ = gtk_application_window_new(app_);
    gtk_window_set_title(GTK_WINDOW(window_), options_.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window_), options_.width, options_.height);
    gtk_widget_set_size_request(window_, options_.minWidth, options_.minHeight);
    // Closing hides the window instead of destroying it, so window_ and view_ stay usable and the
    // page keeps its state.
    g_signal_connect(window_, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    // The program lives on while the window is hidden.
    g_application_hold(G_APPLICATION(app_));
    auto first = options_.devServer.empty() ? std::string(kOrigin) + "index.html" : devPrefix_;
    webkit_web_view_load_uri(view_, first.c_str());
    gtk_widget_show_all(window_);
    createTray();
    // Called last, so the callback finds the window, the view and the tray in place.
    if (callbacks_.started) callbacks_.started(*this);
  }

  // The interface plays no media and draws no 3D: none of this need be set
  // up in the web process.
  static void disableUnusedFeatures(WebKitSettings* settings) {
    webkit_settings_set_enable_webgl(settings, FALSE);
    webkit_settings_set_enable_webaudio(settings, FALSE);
    webkit_settings_set_enable_media(settings, FALSE);
    webkit_settings_set_enable_media_stream(settings, FALSE);
    webkit_settings_set_enable_mediasource(settings, FALSE);
    webkit_settings_set_enable_encrypted_media(settings, FALSE);
    webkit_settings_set_enable_webrtc(settings, FALSE);
    webkit_settings_set_enable_html5_database(settings, FALSE);
    webkit_settings_set_enable_page_cache(settings, FALSE);
    // A page of forms and tables gains nothing from GL compositing, which
    // costs the web process its GL context and layer buffers (over 100 MiB
    // where GL is software, as on a virtual display) and a software
    // rasteriser ~100 ms a frame on a long table.
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }

  void createTray() {
    std::string iconPath;
    // The indicator is given its icon as a file path, not as bytes, so the embedded image is first
    // written to disk.
    if (!options_.trayIconPng.empty()) {
      auto path = options_.trayIconDir / "ledgora-tray.png";
      if (files::MakeDirs(options_.trayIconDir, 0777) &&
          files::WriteFile(path, options_.trayIconPng, 0666)) {
        iconPath = path.string();
      }
    }
    // A missing icon is not fatal: the indicator and its menu are still created.
    if (iconPath.empty()) logging::Warn("tray: icon load failed, icon will be missing");
    indicator_ =
        app_indicator_new("ledgora", iconPath.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    app_indicator_set_title(indicator_, options_.title.c_str());
    GtkWidget* menu = gtk_menu_new();
    // Each action is a lambda without captures, so that it converts to a plain function pointer;
    // the shell reaches it as the user data.
    auto item = [&](const char* label, void (*action)(GtkMenuItem*, gpointer)) {
      GtkWidget* w = gtk_menu_item_new_with_label(label);
      g_signal_connect(w, "activate", G_CALLBACK(action), this);
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), w);
      return w;
    };
    // Kept in a variable because the same item also serves as the indicator's secondary activation
    // below. Menu signals arrive on the main thread, where RunOnMain calls straight through.
    GtkWidget* show = item("Show Ledgora", [](GtkMenuItem*, gpointer d) {
      static_cast<LinuxShell*>(d)->BringToFront();
    });
    item("Hide", [](GtkMenuItem*, gpointer d) { static_cast<LinuxShell*>(d)->Hide(); });
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
    item("Quit Ledgora", [](GtkMenuItem*, gpointer d) { static_cast<LinuxShell*>(d)->Quit(); });
    gtk_widget_show_all(menu);
    app_indicator_set_menu(indicator_, GTK_MENU(menu));
    app_indicator_set_secondary_activate_target(indicator_, show);
    g_signal_connect(indicator_, "connection-changed", G_CALLBACK(onTrayConnection), nullptr);
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
  }

  // Connecting needs no action; only the absence of a tray host is logged.
  static void onTrayConnection(AppIndicator*, gboolean connected, gpointer) {
    if (!connected) {
      logging::Warn(
          "no tray host on this desktop; the tray icon is not shown — launch Ledgora again to "
          "bring its window back");
    }
  }

  static void onScheme(WebKitURISchemeRequest* request, gpointer data) {
    auto* self = static_cast<LinuxShell*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const char* rawPath = webkit_uri_scheme_request_get_path(request);
    // Names in files_ have no leading slash: "/assets/a.js" is looked up as "assets/a.js", and "/"
    // leaves an empty path that becomes "index.html".
    std::string path = rawPath && rawPath[0] == '/' ? rawPath + 1 : (rawPath ? rawPath : "");
    if (path.empty()) path = "index.html";
    auto it = self->files_.find(path);
    if (!startsWith(uri, kOrigin) || it == self->files_.end()) {
      GError* error =
          g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", uri ? uri : "");
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      return;
    }
    // No copy and no free function: the stream reads the embedded bytes in place, so they must
    // stay valid while it is read.
    GInputStream* stream = g_memory_input_stream_new_from_data(
        it->second.data(), static_cast<gssize>(it->second.size()), nullptr);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(it->second.size()));
    webkit_uri_scheme_response_set_content_type(response, mimeType(path).c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // Our own headers replace WebKit's, so the type must be among them.
    soup_message_headers_append(headers, "Content-Type", mimeType(path).c_str());
    soup_message_headers_append(headers, "Content-Security-Policy",
                                self->options_.contentSecurityPolicy.c_str());
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    // The response takes ownership of the headers, so they are not released below, unlike the
    // response and the stream.
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
  }

  // Keeps the view on our own pages. Other web links go to the user's browser, and what is neither
  // is refused and logged.
  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer data) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      // Other decisions, such as those about responses, are left to WebKit's default.
      return FALSE;
    }
    auto* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    auto* self = static_cast<LinuxShell*>(data);
    // Only navigation within the view is let through; a request for a new window goes on to the
    // refusal below, even for one of our pages.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && self->isOurPage(uri)) {
      webkit_policy_decision_use(decision);
      return TRUE;
    }
    webkit_policy_decision_ignore(decision);
    std::string target = uri ? uri : "";
    if (url::IsWebLink(target)) {
      if (auto opened = self->OpenDefault(target); !opened) {
        logging::Warn("could not open the link in the browser",
                      {{"url", target}, {"err", opened.error()}});
      }
    } else {
      logging::Warn("refused to leave the interface", {{"url", target}});
    }
    // TRUE tells WebKit that the decision has been made here.
    return TRUE;
  }

  // Links that ask for a new window never get one; the policy above decides.
  static GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

  // The page reads the kind and the message from the rejection's text.
  static void replyError(WebKitScriptMessageReply* reply, const Error& error) {
    webkit_script_message_reply_return_error_message(reply, json::EncodeError(error).c_str());
  }

  // Takes one {path, args} message from the page, runs the call on a lane and settles the page's
  // promise from the main thread. TRUE on each path means that a reply has been or will be given.
  static gboolean onBridgeMessage(WebKitUserContentManager*, JSCValue* value,
                                  WebKitScriptMessageReply* reply, gpointer data) {
    auto* self = static_cast<LinuxShell*>(data);
    // Looks at the address the view shows now, so a page from elsewhere gets an error before its
    // message is read.
    if (!self->isOurPage(webkit_web_view_get_uri(self->view_))) {
      replyError(reply, Error{"the bridge answers only Ledgora's own page", ErrorKind::Invalid});
      return TRUE;
    }
    if (!jsc_value_is_object(value)) {
      replyError(reply, Error{"bridge: expected {path, args}", ErrorKind::Invalid});
      return TRUE;
    }
    JSCValue* pathValue = jsc_value_object_get_property(value, "path");
    JSCValue* argsValue = jsc_value_object_get_property(value, "args");
    std::string path;
    // A path that is not a string is left empty and still goes to the call, which decides how to
    // answer it.
    if (jsc_value_is_string(pathValue)) {
      gchar* p = jsc_value_to_string(pathValue);
      path = p;
      g_free(p);
    }
    // Missing, undefined or null arguments count as an empty list: {path: "x"} is called with
    // "[]". Other values are passed on as JSON text.
    std::string args = "[]";
    if (!jsc_value_is_undefined(argsValue) && !jsc_value_is_null(argsValue)) {
      gchar* json = jsc_value_to_json(argsValue, 0);
      args = json ? json : "";
      g_free(json);
    }
    g_object_unref(pathValue);
    g_object_unref(argsValue);
    JSCContext* context = jsc_value_get_context(value);
    // The handler returns before the call is done, so the context and the reply are kept alive by
    // these references until the posted answer releases them.
    g_object_ref(context);
    webkit_script_message_reply_ref(reply);
    // Asked here, before posting, because it chooses the lane; without the callback no call is
    // marked as waiting.
    bool waits = self->callbacks_.waits && self->callbacks_.waits(path);
    // Everything is captured by value, as this frame is gone when the job runs. The worker only
    // carries the script pointers along; they are used on the main thread.
    auto job = [self, path, args, context, reply] {
      auto result = self->callbacks_.call(path, args);
      PostToMain([result, context, reply] {
        if (result) {
          // The page receives the result as a string, with no parsing on this side.
          JSCValue* text = jsc_value_new_string(context, result->c_str());
          webkit_script_message_reply_return_value(reply, text);
          g_object_unref(text);
        } else {
          replyError(reply, result.error());
        }
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
      });
    };
    self->lanes_->Post(waits, std::move(job));
    return TRUE;
  }

  // The body of an async function whose parameters `name` and `detail` come from the dictionary
  // built in SendToPage; the keys there must match these names.
  static constexpr const char* kDispatchEvent =
      "window.dispatchEvent(new CustomEvent(name, {detail: JSON.parse(detail)}));";

  // Finishing the call is what yields the script's error, if any. The returned value is of no use
  // and is only released.
  static void onEventDispatched(GObject* view, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(view), result, &error)) {
      g_object_unref(value);
    }
    if (error) {
      logging::Warn("could not tell the page what changed", {{"err", error->message}});
      g_error_free(error);
    }
  }

  static void onAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session,
                                  gpointer data) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "Ledgora");
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    // Hands the automation session the existing view instead of a new one, so it drives the real
    // interface. That view was marked as controlled by automation when it was built.
    g_signal_connect(session, "create-web-view",
                     G_CALLBACK(+[](WebKitAutomationSession*, gpointer d) -> WebKitWebView* {
                       return static_cast<LinuxShell*>(d)->view_;
                     }),
                     data);
  }

  // The one reference owned here, released by the destructor.
  GtkApplication* app_;
  // Null until createWindow has run, as are the view and the indicator; code that can run earlier
  // checks first.
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  AppIndicator* indicator_ = nullptr;
  ShellOptions options_;
  std::string devPrefix_;  // the dev server's origin and "/"; empty when none
  ShellCallbacks callbacks_;
  // Path to bytes, without a leading slash; the views do not own what they point to.
  std::map<std::string, std::string_view> files_;
  // Exists only while Run is active. Resetting it there, with the callbacks still in place, lets
  // running calls finish.
  std::unique_ptr<CallLanes> lanes_;
  std::atomic<bool> quitting_ = false;
};

}  // namespace

// The variables are set before any toolkit call, since GTK and WebKit read them as they start.
std::unique_ptr<Shell> Shell::Create(const std::string& appId) {
  // The window draws without GL (see disableUnusedFeatures), so neither GTK
  // nor WebKit's window side need probe it at start; where GL is software,
  // that probing held the first screen back. A value the user set still wins.
  g_setenv("GDK_GL", "disable", FALSE);
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  // With that renderer off no GPU device is ever drawn on, yet WebKit starts
  // EGL here to find one before it launches the web process: 70 ms held
  // before the first screen where GL is software. Naming none spares it.
  if (g_strcmp0(g_getenv("WEBKIT_DISABLE_DMABUF_RENDERER"), "0") != 0) {
    g_setenv("WEBKIT_WEB_RENDER_DEVICE_FILE", "none", FALSE);
  }
  return std::make_unique<LinuxShell>(appId);
}

}  // namespace ledgora::platform
