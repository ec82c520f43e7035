/*
 * Starts POSIX threads with a chosen stack size: either one thread the caller waits for, or a
 * fixed pool sharing one queue under a mutex. Pool threads sleep on wake_ until a task or
 * stopping_ arrives, and report their exit through alive_ and done_; once stopping_ is set, queued
 * tasks are discarded, not run.
 */
#include "host/platform/threads.hpp"

#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

namespace nimbora::host {

namespace {

pthread_t startThread(size_t stackBytes, void* (*entry)(void*), void* arg) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) throw std::runtime_error("pthread_attr_init");
  pthread_attr_setstacksize(&attr, stackBytes);
  pthread_t t{};
  int rc = pthread_create(&t, &attr, entry, arg);
  pthread_attr_destroy(&attr);
  if (rc != 0) throw std::runtime_error(std::string("pthread_create: ") + std::strerror(rc));
  return t;
}

struct OneShot {
  const std::function<void()>* fn;
  std::exception_ptr error;
};

// An exception cannot cross to the joining thread, so it is caught here and kept in the job.
void* runOneShot(void* p) {
  auto* job = static_cast<OneShot*>(p);
  try {
    (*job->fn)();
  } catch (...) {
    job->error = std::current_exception();
  }
  return nullptr;
}

}  // namespace

void runOnThread(size_t stackBytes, const std::function<void()>& fn) {
  // The job lives on the caller's stack; pthread_join keeps it alive until the thread is done with
  // it.
  OneShot job{&fn, nullptr};
  pthread_t t = startThread(stackBytes, runOneShot, &job);
  pthread_join(t, nullptr);
  if (job.error) std::rethrow_exception(job.error);
}

WorkerPool::WorkerPool(size_t threads, size_t stackBytes) {
  try {
    for (size_t i = 0; i < threads; ++i) {
      // alive_ is raised under the lock, so a thread that starts and exits at once cannot lower it
      // first; if a later start throws, the threads already started are stopped and joined before
      // rethrowing.
      std::lock_guard lock(mutex_);
      threads_.push_back(startThread(stackBytes, threadMain, this));
      ++alive_;
    }
  } catch (...) {
    joinAll();
    throw;
  }
}

WorkerPool::~WorkerPool() { joinAll(); }

void WorkerPool::joinAll() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  wake_.notify_all();
  for (pthread_t t : threads_) pthread_join(t, nullptr);
  threads_.clear();
}

void* WorkerPool::threadMain(void* self) {
  static_cast<WorkerPool*>(self)->loop();
  return nullptr;
}

void WorkerPool::loop() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // stopping_ is checked before the queue, so tasks still queued never run once stopping
      // begins; a task already running is finished first.
      if (stopping_) break;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
  }
  std::lock_guard lock(mutex_);
  --alive_;
  done_.notify_all();
}

void WorkerPool::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

bool WorkerPool::stop(std::chrono::milliseconds patience) {
  std::deque<std::function<void()>> dropped;
  bool finished;
  {
    std::unique_lock lock(mutex_);
    if (threads_.empty()) return true;
    stopping_ = true;
    // Tasks are moved out and destroyed after the lock is released, so a task's destructor may
    // call post without blocking on the mutex.
    dropped.swap(queue_);
    wake_.notify_all();
    finished = done_.wait_for(lock, patience, [this] { return alive_ == 0; });
  }
  dropped.clear();
  if (!finished) {
    for (pthread_t t : threads_) pthread_detach(t);
    threads_.clear();
    return false;
  }
  for (pthread_t t : threads_) pthread_join(t, nullptr);
  threads_.clear();
  return true;
}

}  // namespace nimbora::host
