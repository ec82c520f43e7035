/*
 * Checks a URL against an allow-list of schemes, then either appends it to a log file or hands it
 * to the launcher. openerAllows refuses long URLs and control bytes, parses the scheme, needs a
 * body for mailto and tel and a non-empty host for http and https.
 */
#include "host/core/opener.hpp"

#include <cstdlib>
#include <fstream>

namespace nimbora::host {

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// RFC 3986 scheme: a letter, then letters, digits, "+", "-" or ".".
std::optional<std::string> schemeOf(std::string_view url) {
  size_t colon = url.find(':');
  if (colon == 0 || colon == std::string_view::npos) return std::nullopt;
  std::string scheme;
  for (size_t i = 0; i < colon; ++i) {
    char c = url[i];
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    // The first character must be a letter; digits and "+-." only after it, so "1http:" is
    // refused.
    if (!letter && !(i > 0 && other)) return std::nullopt;
    scheme.push_back(lower(c));
  }
  return scheme;
}

}  // namespace

bool openerAllows(std::string_view url) {
  if (url.size() > 32 * 1024) return false;
  for (char c : url) {
    auto u = static_cast<unsigned char>(c);
    // Bytes up to 0x20 (controls and space) and DEL are refused; bytes from 0x80 up pass.
    if (u <= 0x20 || u == 0x7f) return false;
  }
  auto scheme = schemeOf(url);
  if (!scheme) return false;
  // Something must follow the colon: "tel:" alone is refused.
  if (*scheme == "mailto" || *scheme == "tel") return url.size() > scheme->size() + 1;
  if (*scheme == "http" || *scheme == "https") {
    std::string_view rest = url.substr(scheme->size() + 1);
    if (rest.substr(0, 2) != "//") return false;
    rest.remove_prefix(2);
    size_t end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, end);
    size_t at = authority.rfind('@');
    std::string_view host = at == std::string_view::npos ? authority : authority.substr(at + 1);
    return !host.empty() && host.front() != ':';
  }
  return false;
}

Opener::Opener(Launcher launch, std::filesystem::path log) : launch_(std::move(launch)), log_(std::move(log)) {}

std::filesystem::path Opener::logFromEnvironment() {
  const char* v = std::getenv("NIMBORA_OPENER_LOG");
  return v && *v ? std::filesystem::path(v) : std::filesystem::path();
}

Outcome Opener::open(std::string_view url) {
  if (!openerAllows(url)) return Outcome::failure(std::string(kOpenerRefused));
  std::string target(url);
  if (!log_.empty()) {
    // The mutex serialises appends from concurrent calls, so lines do not interleave.
    std::lock_guard lock(logMutex_);
    std::ofstream out(log_, std::ios::app | std::ios::binary);
    out << target << '\n';
    out.flush();
    if (!out) return Outcome::failure("Não foi possível registar o endereço em " + log_.string() + ".");
    // In log mode the URL is never launched; success means it was written.
    return Outcome::success(target);
  }
  if (auto err = launch_(target)) return Outcome::failure("Não foi possível abrir o endereço: " + *err);
  return Outcome::success(target);
}

}  // namespace nimbora::host
