#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ledgora {

// A few threads running queued jobs, so slow calls overlap without a
// thread per call.
class WorkerPool {
 public:
  explicit WorkerPool(unsigned threads);
  ~WorkerPool();  // finishes queued jobs, then joins
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void Post(std::function<void()> job);

 private:
  void loop();
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// A thread for each job, for jobs that wait on a person or the network:
// however many wait, none holds up the others. The destructor waits for
// every job to end.
class ThreadPerJob {
 public:
  ThreadPerJob() = default;
  ~ThreadPerJob();
  ThreadPerJob(const ThreadPerJob&) = delete;
  ThreadPerJob& operator=(const ThreadPerJob&) = delete;

  void Post(std::function<void()> job);

 private:
  struct State {
    std::mutex mu;
    std::condition_variable done;
    size_t running = 0;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// How the window runs bridge calls: quick ones share a few workers; calls
// that wait on a person or the network get a thread each, so they never
// hold up the quick ones. The destructor lets every call finish.
class CallLanes {
 public:
  static constexpr unsigned kQuickWorkers = 4;
  CallLanes() : quick_(kQuickWorkers) {}

  void Post(bool waits, std::function<void()> job) {
    if (waits) {
      waiting_.Post(std::move(job));
    } else {
      quick_.Post(std::move(job));
    }
  }

 private:
  ThreadPerJob waiting_;
  WorkerPool quick_;  // declared last: its queue is drained first
};

}  // namespace ledgora
