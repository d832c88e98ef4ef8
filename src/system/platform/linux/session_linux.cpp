/*
 * Asks the desktop over the session bus for permission to start at login, and opens the place
 * where the user can change that. RequestBackground blocks its thread: it subscribes to the
 * portal's Response signal, makes the call, then runs a private main context until onResponse has
 * filled the PortalReply on its stack. OpenStartupSettings picks a settings program from the
 * desktop's name and otherwise opens the autostart folder.
 */
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

#include <fmt/format.h>

#include "files/files.h"
#include "platform/session.h"

namespace ledgora::platform {
namespace {

struct PortalReply {
  bool done = false;
  // Starts at a value other than 0, the portal's code for success, so an unfilled reply cannot
  // pass for consent.
  guint32 response = 2;
  bool autostart = false;
};

void onResponse(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                GVariant* parameters, gpointer data) {
  auto* reply = static_cast<PortalReply*>(data);
  GVariant* results = nullptr;
  // The @ hands the dictionary over as a new reference, which is why it is released below.
  g_variant_get(parameters, "(u@a{sv})", &reply->response, &results);
  gboolean granted = FALSE;
  if (results && g_variant_lookup(results, "autostart", "b", &granted)) reply->autostart = granted;
  if (results) g_variant_unref(results);
  reply->done = true;
}

// Takes ownership of the error and frees it, so the caller must not touch its own pointer
// afterwards. A null error gives a fixed text.
std::string errorText(GError* error) {
  std::string text = error ? error->message : "unknown error";
  g_clear_error(&error);
  return text;
}

}  // namespace

Result<bool> RequestBackground(bool autostart, const std::vector<std::string>& commandline) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) return Fail("background portal: " + errorText(error));

  // The request object's path is known in advance from our bus name and a
  // token, so we listen before asking and cannot miss the answer.
  std::string sender = g_dbus_connection_get_unique_name(bus) + 1;
  // A unique name such as :1.42 has lost its colon above and becomes 1_42 here, the form the
  // portal uses in request paths.
  for (auto& c : sender)
    if (c == '.') c = '_';
  std::string token = fmt::format("ledgora{}", g_random_int());
  std::string handle = "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;

  // GDBus delivers a signal to the context that was the thread's default when it was subscribed
  // to, so the push must come before the subscription. Iterating this context runs onResponse
  // without running the main loop's other work.
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  PortalReply reply;
  guint subscription = g_dbus_connection_signal_subscribe(
      bus, "org.freedesktop.portal.Desktop", "org.freedesktop.portal.Request", "Response",
      handle.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NO_MATCH_RULE, onResponse, &reply, nullptr);

  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&options, "{sv}", "reason",
                        g_variant_new_string("Start Ledgora when you log in"));
  g_variant_builder_add(&options, "{sv}", "autostart", g_variant_new_boolean(autostart));
  GVariantBuilder command;
  g_variant_builder_init(&command, G_VARIANT_TYPE_STRING_ARRAY);
  for (const auto& arg : commandline) g_variant_builder_add(&command, "s", arg.c_str());
  g_variant_builder_add(&options, "{sv}", "commandline", g_variant_builder_end(&command));

  // The call answers only with the request's handle, which is already known, so the result is
  // dropped; the user's decision comes by signal. g_variant_new consumes the options builder and
  // the call takes the floating parameters, so neither needs freeing.
  GVariant* result = g_dbus_connection_call_sync(
      bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
      "org.freedesktop.portal.Background", "RequestBackground",
      g_variant_new("(sa{sv})", "", &options), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1,
      nullptr, &error);
  Result<bool> answer = false;
  if (!result) {
    answer = Fail("background portal: " + errorText(error));
  } else {
    g_variant_unref(result);
    // The user may be asked; give them time, but not forever.
    gint64 deadline = g_get_monotonic_time() + 120 * G_USEC_PER_SEC;
    while (!reply.done && g_get_monotonic_time() < deadline)
      g_main_context_iteration(context, TRUE);
    if (!reply.done) {
      answer = Fail("the desktop did not answer about starting at login in time");
    } else {
      // True needs both a request for autostart and a grant. A refusal, a cancelled request or a
      // successful switch-off all answer false, which is not an error.
      answer = reply.response == 0 && reply.autostart == autostart ? autostart : false;
    }
  }
  // The subscription holds a pointer to the local reply, so it must end before this function
  // returns.
  g_dbus_connection_signal_unsubscribe(bus, subscription);
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  g_object_unref(bus);
  return answer;
}

Status OpenStartupSettings(const std::filesystem::path& autostartDir, Desktop& desktop) {
  const char* session = std::getenv("XDG_CURRENT_DESKTOP");
  std::string_view desktopName = session ? session : "";
  GAppInfo* settings = nullptr;
  GError* error = nullptr;
  // The variable may hold a colon-separated list, such as ubuntu:GNOME, hence the substring
  // search.
  if (desktopName.find("KDE") != std::string_view::npos) {
    settings = g_app_info_create_from_commandline("systemsettings kcm_autostart", "Autostart",
                                                  G_APP_INFO_CREATE_NONE, &error);
    // A failure here leaves settings null and leads to the folder below. The error is cleared
    // because the launch reuses the variable, and GLib expects it to be null.
    g_clear_error(&error);
  } else if (desktopName.find("GNOME") != std::string_view::npos) {
    // Null when that desktop file is not installed, which also leads to the folder.
    settings = G_APP_INFO(g_desktop_app_info_new("org.gnome.tweaks.desktop"));
  }
  if (settings) {
    gboolean launched = g_app_info_launch(settings, nullptr, nullptr, &error);
    g_object_unref(settings);
    if (launched) return Ok();
    return Fail("open startup settings: " + errorText(error));
  }
  TRY_WRAP(files::MakeDirs(autostartDir, 0777), "open startup settings");
  if (auto opened = desktop.OpenDefault(autostartDir.string()); !opened) {
    return tl::unexpected(Wrap("open startup settings", opened.error()));
  }
  return Ok();
}

}  // namespace ledgora::platform
