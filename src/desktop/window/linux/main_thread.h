#pragma once
#include <functional>

namespace ledgora::platform::linux_ {

// Queues fn on the interface thread's main loop.
void PostToMain(std::function<void()> fn);
// Queues fn on the main loop after a delay, behind work already queued.
void PostToMainAfter(unsigned milliseconds, std::function<void()> fn);
// Runs fn on the interface thread and waits for it (directly when already there).
void RunOnMain(const std::function<void()>& fn);

}  // namespace ledgora::platform::linux_
