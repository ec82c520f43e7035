#pragma once
// What an area's domain gets while the App starts. Each client/<area>/install.cpp offers
//   void install(store::Setup& setup);  // its migrations, its service (remote or local by
//                                       // setup.services.remote()) and its hooks
// and client/app/features.cpp calls it once, in dependency order, before the demo seed runs.
#include "client/core/clock.hpp"
#include "client/core/services.hpp"
#include "client/core/settings.hpp"
#include "client/store/demo.hpp"
#include "client/store/store.hpp"

namespace nimbora::store {

struct Setup {
  Store& store;
  DemoStore* demo;  // null in remote mode
  core::Services& services;
  const core::Deployment& deployment;
  const core::Clock& clock;
};

}  // namespace nimbora::store
