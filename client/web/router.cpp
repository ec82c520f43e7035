/*
 * Splits paths into their non-empty segments and matches them against a pattern compiled once into
 * literal parts, ":name" parts and a trailing wildcard flag; the match fills the route parameters
 * that Router::match clears before each route it tries.
 */
#include "client/web/router.hpp"

namespace nimbora::web {

namespace {

// Every slash is skipped, so "//a//b/" gives "a" and "b", and "/" gives nothing; the views point
// into the caller's string.
std::vector<std::string_view> split(std::string_view path) {
  std::vector<std::string_view> out;
  size_t pos = 0;
  while (pos < path.size()) {
    if (path[pos] == '/') {
      ++pos;
      continue;
    }
    size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    out.push_back(path.substr(pos, end - pos));
    pos = end;
  }
  return out;
}

}  // namespace

PathPattern::PathPattern(std::string_view pattern) : text_(pattern) {
  for (auto seg : split(pattern)) segments_.emplace_back(seg);
  if (!segments_.empty() && segments_.back() == "*") {
    wildcard_ = true;
    segments_.pop_back();
  }
}

bool PathPattern::match(std::string_view path, std::map<std::string, std::string>& params) const {
  // "/clientes/" and "/clientes" are the same route; empty segments are ignored.
  auto parts = split(path);
  if (parts.size() < segments_.size()) return false;
  if (!wildcard_ && parts.size() != segments_.size()) return false;
  for (size_t i = 0; i < segments_.size(); ++i) {
    const std::string& s = segments_[i];
    if (!s.empty() && s.front() == ':') {
      // On a later mismatch the values already written stay, so a caller reusing the map must
      // clear it first.
      params[s.substr(1)] = std::string(parts[i]);
    } else if (s != parts[i]) {
      return false;
    }
  }
  if (wildcard_) {
    std::string rest;
    for (size_t i = segments_.size(); i < parts.size(); ++i) {
      if (!rest.empty()) rest += '/';
      rest += parts[i];
    }
    params["*"] = std::move(rest);
  }
  return true;
}

}  // namespace nimbora::web
