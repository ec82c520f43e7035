#pragma once
// What screens add to the application while it starts, held by the App (one set per App, so a
// test can build two independent apps in one process), and how an area's screens plug in:
// each client/<area>/ui/routes.cpp offers
//   void install(shell::FeatureSetup& setup);  // its route table, banners, search sources,
//                                              // settings sections and request hooks
// and client/app/features.cpp calls it once, after the domains' set-up.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/shell/request_context.hpp"
#include "client/shell/settings_sections.hpp"
#include "client/store/setup.hpp"
#include "client/web/html.hpp"

namespace nimbora::shell {

// Shown above the content (session timeout, offline, e-mail verification…); an empty node when
// there is nothing to say.
using BannerSource = std::function<web::html::Node(RequestContext&)>;

// Runs on every routed request once the session is loaded, before the route's handler. A hook
// may change the request's state (end an expired session) and may answer the request itself;
// the first answer wins and the route is not run.
using RequestHook = std::function<std::optional<web::Response>(RequestContext&)>;

struct SearchHit {
  std::string label;
  std::string hint;
  std::string target;
};

// A source of the palette's global search ("Documentos", "Clientes", "Produtos"), queried with
// the typed text (trimmed, at least 2 characters) for at most `limit` hits.
class SearchSource {
 public:
  virtual ~SearchSource() = default;
  virtual std::string group() const = 0;
  virtual size_t limit() const = 0;
  virtual std::vector<SearchHit> search(RequestContext& ctx, const std::string& text) const = 0;
};

// A part of the top bar an area draws (the notifications bell, the assistant button and panel).
using TopbarSource = std::function<web::html::Node(RequestContext&)>;

struct Registries {
  std::vector<BannerSource> banners;
  // Empty: the top bar shows its own placeholder there.
  TopbarSource notificationsMenu;
  TopbarSource assistant;
  // Answer in the order they were added.
  std::vector<std::shared_ptr<const SearchSource>> searchSources;
  SettingsSections settingsSections;
  std::vector<RequestHook> requestHooks;
};

struct FeatureSetup {
  store::Setup& domain;
  AppRouter& router;
  Registries& registries;
};

}  // namespace nimbora::shell
