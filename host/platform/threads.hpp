#pragma once
// Threads with an explicit stack size: the application description is built on an auxiliary
// thread with an 8 MiB stack, and requests are answered by a few workers sized the same, so
// deep page rendering never depends on the platform's default stack.
#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace nimbora::host {

inline constexpr size_t kThreadStackBytes = 8u * 1024 * 1024;

// Runs `fn` on a new thread with `stackBytes` of stack and waits for it. Throws
// std::runtime_error when the thread cannot be created; exceptions of `fn` are rethrown.
void runOnThread(size_t stackBytes, const std::function<void()>& fn);

// A fixed set of threads taking tasks in order; one thread makes a serial queue.
class WorkerPool {
 public:
  WorkerPool(size_t threads, size_t stackBytes = kThreadStackBytes);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void post(std::function<void()> task);
  // Drops the tasks not yet started (destroyed on the calling thread), waits at most `patience`
  // for the running ones, and joins. False when some task was still running after `patience`
  // (its thread is then detached and the caller must end the process without destroying the
  // pool's users).
  bool stop(std::chrono::milliseconds patience);

 private:
  void joinAll();
  static void* threadMain(void* self);
  void loop();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::deque<std::function<void()>> queue_;
  std::vector<pthread_t> threads_;
  size_t alive_ = 0;
  bool stopping_ = false;
};

}  // namespace nimbora::host
