// A small pool of worker threads for blocking work (reclaims, the Docker
// query), so the thread that serves commands never waits on them.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quillbay::app {

class ThreadPool {
 public:
  explicit ThreadPool(std::size_t threads);
  // Finishes every job already posted, then joins the threads.
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // Runs `job` on a worker. Jobs must not throw.
  void post(std::function<void()> job);
  // Blocks until no job is queued or running.
  void wait_idle();

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> jobs_;
  std::size_t running_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace quillbay::app
