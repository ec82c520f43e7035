/*
 * Builds the App on a dedicated thread started by the constructor. build() stores the App or the
 * error text under the mutex, sets done_ and wakes waiters; wait() blocks until done_ and returns
 * the App or null. The destructor joins, so it waits for a build still running.
 */
#include "host/platform/client_start.hpp"

#include <cstring>
#include <stdexcept>

#include "host/platform/threads.hpp"

namespace nimbora::host {

ClientStart::ClientStart(app::AppOptions options, HostLog* log) : options_(std::move(options)), log_(log) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kThreadStackBytes);
  int rc = pthread_create(&thread_, &attr, build, this);
  pthread_attr_destroy(&attr);
  // Throwing here means no object exists, so the destructor never joins a thread that was not
  // created.
  if (rc != 0) throw std::runtime_error(std::string("pthread_create: ") + std::strerror(rc));
}

ClientStart::~ClientStart() { pthread_join(thread_, nullptr); }

void* ClientStart::build(void* self) {
  auto* start = static_cast<ClientStart*>(self);
  std::unique_ptr<app::App> app;
  std::string error;
  try {
    // Every exception is caught and kept as text, so none leaves the thread function.
    app = std::make_unique<app::App>(start->options_);
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    error = "?";
  }
  if (start->log_) start->log_->write(app ? "client-ready" : "client-failed", error);
  {
    std::lock_guard lock(start->mutex_);
    start->app_ = std::move(app);
    // Created under the same lock as app_, so a waiter never sees the App without its scheduler.
    if (start->app_) start->recurring_ = std::make_unique<app::RecurringScheduler>(*start->app_);
    start->error_ = std::move(error);
    start->done_ = true;
  }
  // Notified after the lock is released; the done_ predicate in wait() covers a waiter that
  // arrives after this call.
  start->ready_.notify_all();
  return nullptr;
}

const app::App* ClientStart::wait() {
  std::unique_lock lock(mutex_);
  ready_.wait(lock, [this] { return done_; });
  return app_.get();
}

std::string ClientStart::error() {
  std::lock_guard lock(mutex_);
  return error_;
}

}  // namespace nimbora::host
