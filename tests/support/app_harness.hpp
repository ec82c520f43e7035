#pragma once
// A whole App on a fresh data folder with a fixed clock, the service context of one browser
// profile, and a small browser that keeps its profile cookie and CSRF token.
#include <map>
#include <memory>
#include <regex>
#include <string>

#include "tests/support/temp_dir.hpp"
#include "client/app/app.hpp"
#include "client/store/profile_store.hpp"

namespace nimbora::test {

using namespace std::chrono_literals;

inline const core::TimePoint kStart{1'772'700'000'000ms};  // 2026-03-05

inline core::Deployment quickSettings() {
  core::Deployment d;
  d.demoDelayMs = 0;
  return d;
}

struct AppHarness {
  TempDir dir;
  std::shared_ptr<core::FixedClock> clock = std::make_shared<core::FixedClock>(kStart);
  std::unique_ptr<nimbora::app::App> app;
  explicit AppHarness(core::Deployment d = quickSettings())
      : app(std::make_unique<nimbora::app::App>(nimbora::app::AppOptions{.dataDir = dir.path(), .clock = clock, .deployment = d})) {}
};

// The services' view of one profile, as a route handler's core context.
struct ProfileContext {
  store::ProfileStore profile;
  core::Context ctx;
  ProfileContext(AppHarness& h, const std::string& profileId)
      : profile(h.app->store(), profileId), ctx(*h.clock, profile, h.app->services(), h.app->deployment()) {
    ctx.loadSession();
  }
  void signInAs(const std::string& userId, const std::string& role, std::vector<std::string> tenants,
                std::optional<std::string> tenant) {
    core::Session s;
    s.user.id = userId;
    s.user.role = role;
    s.user.tenantIds = std::move(tenants);
    s.tenantId = std::move(tenant);
    ctx.setSession(s);
  }
};

class Browser {
 public:
  explicit Browser(AppHarness& h, bool desktop = false) : h_(h), desktop_(desktop) {}

  web::Response get(const std::string& target, bool htmx = false) { return send("GET", target, {}, htmx); }
  web::Response post(const std::string& target, std::multimap<std::string, std::string> form, bool htmx = true) {
    if (csrf_.empty()) get("/login");
    return send("POST", target, std::move(form), htmx);
  }
  const std::string& csrf() const { return csrf_; }
  const std::string& cookie() const { return cookie_; }
  void setCookie(std::string cookie) { cookie_ = std::move(cookie); }
  void setCsrf(std::string csrf) { csrf_ = std::move(csrf); }

 private:
  web::Response send(const std::string& method, const std::string& target, std::multimap<std::string, std::string> form,
                     bool htmx) {
    web::Request req;
    req.method = method;
    web::setTarget(req, target);
    req.desktop = desktop_;
    if (!cookie_.empty()) req.cookies[std::string(web::kProfileCookie)] = cookie_;
    if (htmx) req.headers.emplace("HX-Request", "true");
    if (method == "POST") req.headers.emplace(std::string(web::kCsrfHeader), csrf_);
    for (auto& [k, v] : form) req.form.emplace(k, v);
    auto resp = h_.app->handle(req);
    for (const auto& c : resp.cookies) {
      if (c.name == web::kProfileCookie) cookie_ = c.value;
    }
    static const std::regex token(R"re(name="csrf-token" content="([0-9a-f]+)")re");
    std::smatch m;
    if (std::regex_search(resp.body, m, token)) csrf_ = m[1];
    // A sign-in answered in place names the new profile's token.
    if (auto renewed = resp.headerValue("X-CSRF-Token"); !renewed.empty()) csrf_ = renewed;
    return resp;
  }

  AppHarness& h_;
  bool desktop_;
  std::string cookie_;
  std::string csrf_;
};

// Where a response sends the browser (HX-Redirect or Location), or "".
inline std::string redirectOf(const web::Response& r) {
  auto hx = r.headerValue("HX-Redirect");
  return hx.empty() ? r.headerValue("Location") : hx;
}

}  // namespace nimbora::test
