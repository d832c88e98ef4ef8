/*
 * Runs posted jobs on background threads in two ways: a fixed set of threads draining one shared
 * queue, or a fresh detached thread for each job. In both, a mutex guards the shared state and a
 * condition variable announces changes to it.
 */
#include "base/worker_pool.h"

namespace ledgora {

WorkerPool::WorkerPool(unsigned threads) {
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { loop(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  for (auto& t : threads_) t.join();
}

void WorkerPool::Post(std::function<void()> job) {
  {
    std::lock_guard lock(mu_);
    jobs_.push_back(std::move(job));
  }
  cv_.notify_one();
}

void WorkerPool::loop() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mu_);
      cv_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      // Tests the queue, not stopping_, so a stopping thread first helps finish the jobs still
      // waiting.
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}

ThreadPerJob::~ThreadPerJob() {
  std::unique_lock lock(mu_);
  done_.wait(lock, [this] { return running_ == 0; });
}

void ThreadPerJob::Post(std::function<void()> job) {
  {
    std::lock_guard lock(mu_);
    // Counted before the thread starts, so a destructor entered right after Post still waits for
    // this job.
    ++running_;
  }
  std::thread([this, job = std::move(job)] {
    job();
    std::unique_lock lock(mu_);
    --running_;
    // Wakes the destructor only once this thread no longer touches us.
    std::notify_all_at_thread_exit(done_, std::move(lock));
  }).detach();
}

}  // namespace ledgora
