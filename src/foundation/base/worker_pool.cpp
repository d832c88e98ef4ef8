/*
 * Runs posted jobs on other threads, from one shared queue or on a new thread each. Jobs run
 * outside the locks, so a slow one does not block Post.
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
      // An empty queue here means stopping_ is set; workers leave only once the queued jobs are
      // taken.
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}

ThreadPerJob::~ThreadPerJob() {
  std::unique_lock lock(state_->mu);
  state_->done.wait(lock, [this] { return state_->running == 0; });
}

void ThreadPerJob::Post(std::function<void()> job) {
  {
    // Counted before the thread starts, so the destructor cannot see zero while this job is still
    // to run.
    std::lock_guard lock(state_->mu);
    ++state_->running;
  }
  // The thread shares the count with us, so its last notify never reaches
  // a condition the destructor has already torn down.
  std::thread([state = state_, job = std::move(job)] {
    job();
    {
      std::lock_guard lock(state->mu);
      --state->running;
    }
    state->done.notify_all();
  }).detach();
}

}  // namespace ledgora
