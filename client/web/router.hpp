#pragma once
// Method + path patterns: literal segments, ":name" parameters and a trailing "*" that takes
// the rest of the path (stored as param "*"). The first route added that matches wins.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nimbora::web {

struct PathPattern {
  explicit PathPattern(std::string_view pattern);
  // Fills `params` and returns true when `path` matches.
  bool match(std::string_view path, std::map<std::string, std::string>& params) const;
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  std::vector<std::string> segments_;
  bool wildcard_ = false;
};

template <class Handler>
class Router {
 public:
  struct Match {
    const Handler* handler = nullptr;
    std::map<std::string, std::string> params;
    const std::string* pattern = nullptr;
  };

  void add(std::string method, std::string_view pattern, Handler handler) {
    routes_.push_back({std::move(method), PathPattern(pattern), std::move(handler)});
  }
  void get(std::string_view pattern, Handler h) { add("GET", pattern, std::move(h)); }
  void post(std::string_view pattern, Handler h) { add("POST", pattern, std::move(h)); }

  // `methodMismatch` is set when some route matched the path under another method.
  std::optional<Match> match(std::string_view method, std::string_view path, bool* methodMismatch = nullptr) const {
    std::map<std::string, std::string> params;
    bool otherMethod = false;
    // HEAD is served by GET routes.
    std::string_view m = method == "HEAD" ? std::string_view("GET") : method;
    for (const auto& r : routes_) {
      params.clear();
      if (!r.pattern.match(path, params)) continue;
      if (r.method != m) {
        otherMethod = true;
        continue;
      }
      return Match{&r.handler, std::move(params), &r.pattern.text()};
    }
    if (methodMismatch) *methodMismatch = otherMethod;
    return std::nullopt;
  }

  size_t size() const { return routes_.size(); }

 private:
  struct Route {
    std::string method;
    PathPattern pattern;
    Handler handler;
  };
  std::vector<Route> routes_;
};

}  // namespace nimbora::web
