#pragma once
// How a feature area plugs into the application. Each area offers, in its own namespace,
//   void install(FeatureSetup& setup);   // its service (remote or local by setup.services.remote()),
//                                        // its migrations and its demo seed hooks
//   void registerRoutes(AppRouter& router);
// and client/app/features.cpp calls them, once, while the App starts.
#include "client/core/clock.hpp"
#include "client/core/services.hpp"
#include "client/core/settings.hpp"
#include "client/shell/request_context.hpp"
#include "client/store/demo.hpp"
#include "client/store/store.hpp"

namespace nimbora {

struct FeatureSetup {
  store::Store& store;
  store::DemoStore* demo;  // null in remote mode
  core::Services& services;
  const settings::Deployment& settings;
  const core::Clock& clock;
};

}  // namespace nimbora
