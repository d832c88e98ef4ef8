#include "app/scheduler.h"

#include <exception>

#include "base/check.h"
#include "base/stack_trace.h"
#include "logging/logging.h"

namespace ledgora::app {
namespace {

struct Crash {
  std::string what;
  std::string stack;
};

// What the exception in flight says, and where it can be placed: a failed
// check knows its own stack; for anything else the catching frame is the
// best we have.
Crash describeCurrentException() {
  try {
    throw;
  } catch (const CheckFailed& e) {
    return {e.what(), e.stack};
  } catch (const std::exception& e) {
    return {e.what(), CurrentStackTrace()};
  } catch (...) {
    return {"unknown exception", CurrentStackTrace()};
  }
}

}  // namespace

void safely(const std::string& task, const std::function<void()>& job) {
  try {
    job();
  } catch (...) {
    auto crash = describeCurrentException();
    logging::Error("scheduled task panicked — skipping it this run",
                   {{"task", task}, {"panic", crash.what}, {"stack", crash.stack}});
  }
}

void RunPass(const std::vector<Task>& tasks) {
  for (const auto& task : tasks) safely(task.name, task.run);
}

Scheduler::Scheduler(const Clock& clock, std::vector<Task> pass, std::chrono::seconds period)
    : clock_(clock), pass_(std::move(pass)), period_(period) {}

Scheduler::~Scheduler() {
  if (thread_.joinable()) {
    thread_.request_stop();
    thread_.join();
  }
}

void Scheduler::Start() {
  thread_ = std::jthread([this](std::stop_token stop) { loop(stop); });
}

void Scheduler::Join() {
  if (thread_.joinable()) thread_.join();
}

void Scheduler::loop(std::stop_token stop) {
  try {
    SteadyPoint due = clock_.Steady() + period_;
    while (clock_.WaitUntil(due, stop)) {
      RunPass(pass_);
      due += period_;
      SteadyPoint now = clock_.Steady();
      if (due < now) {
        // The latest tick that came due during the pass runs at once; the
        // older ones are dropped.
        due += ((now - due) / period_) * period_;
      }
    }
  } catch (...) {
    auto crash = describeCurrentException();
    logging::Error("scheduler loop stopped by a panic — restart Ledgora to resume scheduling",
                   {{"panic", crash.what}, {"stack", crash.stack}});
  }
}

}  // namespace ledgora::app
