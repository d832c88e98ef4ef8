/*
 * Hands work to GLib's default main context, as heap copies that run once and are then deleted by
 * the source's destroy callback.
 */
#include "window/linux/main_thread.h"

#include <glib.h>

#include <future>

namespace ledgora::platform::linux_ {
namespace {

gboolean runJob(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void deleteJob(gpointer data) {
  delete static_cast<std::function<void()>*>(data);
}

}  // namespace

void PostToMain(std::function<void()> fn) {
  // A caller that already owns the context has its job run at once, before this returns.
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, runJob,
                             new std::function<void()>(std::move(fn)), deleteJob);
}

void PostToMainAfter(unsigned milliseconds, std::function<void()> fn) {
  g_timeout_add_full(G_PRIORITY_LOW, milliseconds, runJob, new std::function<void()>(std::move(fn)),
                     deleteJob);
}

void RunOnMain(const std::function<void()>& fn) {
  if (g_main_context_is_owner(g_main_context_default())) {
    fn();
    return;
  }
  std::promise<void> done;
  // Capturing by reference holds because this frame waits; the main loop must be running for the
  // wait to end.
  PostToMain([&] {
    fn();
    done.set_value();
  });
  done.get_future().wait();
}

}  // namespace ledgora::platform::linux_
