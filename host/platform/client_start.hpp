#pragma once
// The client (App: settings, store, routes) is built on its own thread while GTK starts and
// the window and web processes come up; requests of the origin wait for it.
#include <pthread.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "client/app/app.hpp"
#include "client/app/recurring_scheduler.hpp"
#include "host/core/host_log.hpp"

namespace nimbora::host {

class ClientStart {
 public:
  // Starts building at once, on a thread with an 8 MiB stack. Throws when that thread cannot
  // be created.
  ClientStart(app::AppOptions options, HostLog* log);
  ~ClientStart();
  ClientStart(const ClientStart&) = delete;
  ClientStart& operator=(const ClientStart&) = delete;

  // Waits for the build; null when it failed (see error()).
  const app::App* wait();
  std::string error();

 private:
  static void* build(void* self);

  app::AppOptions options_;
  HostLog* log_;
  std::unique_ptr<app::App> app_;
  // After the App: stopped before it goes.
  std::unique_ptr<app::RecurringScheduler> recurring_;
  std::string error_;
  bool done_ = false;
  std::mutex mutex_;
  std::condition_variable ready_;
  pthread_t thread_{};
};

}  // namespace nimbora::host
