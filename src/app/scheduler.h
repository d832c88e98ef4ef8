#pragma once
// The hourly pass of background jobs, and the guard that keeps one job's
// crash from taking the others (or the program) down.
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/clock.h"

namespace ledgora::app {

struct Task {
  std::string name;  // names the job in crash reports
  std::function<void()> run;
};

// Runs the job; an exception or a failed check inside it is logged with
// the task name and goes no further.
void safely(const std::string& task, const std::function<void()>& job);

// Runs each task under the guard, in order.
void RunPass(const std::vector<Task>& tasks);

// The hourly loop on a thread of its own. The first pass comes one period
// after Start; passes never overlap, and ticks that came due while a pass
// ran collapse into one pass straight after it. Periods are measured on the
// clock's steady time, so setting the wall clock back delays nothing.
// Destruction stops the loop, waiting for a running pass to end, so no pass
// outlives the database.
class Scheduler {
 public:
  Scheduler(const Clock& clock, std::vector<Task> pass,
            std::chrono::seconds period = std::chrono::hours(1));
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  void Start();
  // Waits for the loop to end by itself (tests whose clock stops it).
  void Join();

 private:
  void loop(std::stop_token stop);

  const Clock& clock_;
  std::vector<Task> pass_;
  std::chrono::seconds period_;
  std::jthread thread_;
};

}  // namespace ledgora::app
