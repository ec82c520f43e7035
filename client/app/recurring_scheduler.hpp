#pragma once
// The due recurring invoices, run as the hosted backend runs them: when the program starts and
// every day at 07:30 in Angola while it runs. One per process, made by the web edition's and
// the desktop host's main; an App alone (as tests build it) runs nothing by itself.
#include <condition_variable>
#include <mutex>
#include <thread>

#include "client/app/app.hpp"

namespace nimbora::app {

class RecurringScheduler {
 public:
  // Starts a thread that runs the due recurrences at once, then at every 07:30 (Angola).
  explicit RecurringScheduler(const App& app);
  // Stops the thread, after the run in progress, if any.
  ~RecurringScheduler();
  RecurringScheduler(const RecurringScheduler&) = delete;
  RecurringScheduler& operator=(const RecurringScheduler&) = delete;

  // One pass over every company with a recurrence due today or before (Angola), each run as the
  // user who created one of them. The number of documents made. Nothing in remote mode: the
  // backend runs its own.
  static int runDue(const App& app);
  // The first 07:30 in Angola after `now`.
  static core::TimePoint nextRunAfter(core::TimePoint now);

 private:
  void loop();

  const App& app_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace nimbora::app
