/* The peer for the window benchmarks: a bare WebKitGTK window at Ledgora's
 * opening size that loads a one-line page. With --automation it lets
 * WebKitWebDriver drive it and answers a "bridge" script message at once,
 * which gives the floor for a page-to-native round trip. */
#include <gtk/gtk.h>
#include <string.h>
#include <webkit2/webkit2.h>

/* main sets this before the main loop starts, so on_create_web_view can hand it out when a driver
   asks for a page. */
static WebKitWebView* view;

static gboolean on_bridge(WebKitUserContentManager* manager, JSCValue* value,
                          WebKitScriptMessageReply* reply, gpointer data) {
  (void)manager;
  (void)value;
  (void)data;
  /* A JSC value belongs to a context, so the reply is made in that of the incoming message. The
     page receives the two-character string "{}", not an object. */
  JSCValue* text = jsc_value_new_string(jsc_value_get_context(value), "{}");
  webkit_script_message_reply_return_value(reply, text);
  /* The new string is owned here, so the reference is dropped once the reply has been given. */
  g_object_unref(text);
  /* TRUE tells WebKit that the message was handled. */
  return TRUE;
}

static WebKitWebView* on_create_web_view(WebKitAutomationSession* session, gpointer data) {
  (void)session;
  (void)data;
  /* WebKit accepts only a view created with is-controlled-by-automation set, which main does when
     --automation is given. */
  return view;
}

static void on_automation_started(WebKitWebContext* context, WebKitAutomationSession* session,
                                  gpointer data) {
  (void)context;
  (void)data;
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "bare-webview");
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), NULL);
}

int main(int argc, char** argv) {
  /* Read before gtk_init, which may take options out of argv. */
  gboolean automation = argc > 1 && strcmp(argv[1], "--automation") == 0;
  gtk_init(&argc, &argv);

  WebKitWebContext* context = webkit_web_context_new();
  if (automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), NULL);
  }
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "bridge", NULL);
  /* The detail after "::" must equal the name registered above, or on_bridge is not called. */
  g_signal_connect(content, "script-message-with-reply-received::bridge", G_CALLBACK(on_bridge),
                   NULL);
  /* These properties can only be set at construction, hence g_object_new. */
  view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                      "user-content-manager", content,
                                      "is-controlled-by-automation", automation, NULL));
  GdkRGBA white = {1, 1, 1, 1};
  webkit_web_view_set_background_color(view, &white);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare-webview");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  /* Closing the window ends gtk_main, and with it the program. */
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  webkit_web_view_load_html(view, "<p>Hello from a bare WebKitGTK window.</p>", "about:blank");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
