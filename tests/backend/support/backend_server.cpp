/*
 * Runs the backend in-process for tests and calls it over HTTP. TestBackend builds a Config with
 * fresh random secrets over the test database's API connection string, lets the caller's setup
 * adjust the Backend, then binds a web::Server on a port the OS picks and runs it on its own
 * thread until the destructor stops and joins it. call() adds the publishable key, an optional
 * signed bearer token and a JSON content type, then goes through httpRequest, which drives one
 * libcurl easy transfer and gathers status, headers and body into an HttpResponse.
 */
#include "tests/backend/support/backend_server.hpp"

#include <curl/curl.h>

#include <stdexcept>

#include <openssl/rand.h>

#include "backend/auth/crypto.hpp"
#include "backend/auth/jwt.hpp"

namespace nimbora::backend::testing {

namespace {

// Appends the base64url text of 24 fresh OpenSSL random bytes to the prefix, so each TestBackend
// gets its own JWT secret and publishable key; a failing RAND_bytes throws rather than yield a
// weak key.
std::string randomKey(const char* prefix) {
  unsigned char raw[24];
  if (RAND_bytes(raw, sizeof raw) != 1) throw std::runtime_error("RAND_bytes");
  return prefix + auth::base64UrlEncode(std::string(reinterpret_cast<char*>(raw), sizeof raw));
}

// libcurl write callback: appends each body chunk to the std::string given as WRITEDATA and
// returns the whole byte count, which tells libcurl the chunk was consumed.
size_t onBody(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

// libcurl header callback, called once per header line, status and blank lines included; lines
// with no colon are skipped. The name is the text before the first colon and the value loses
// leading spaces and trailing CR/LF, so "Content-Type: text/html\r\n" stores "text/html"; a
// repeated name keeps its last value, and lookups ignore case through the map's comparator.
size_t onHeader(char* data, size_t size, size_t n, void* out) {
  std::string line(data, size * n);
  auto colon = line.find(':');
  if (colon != std::string::npos) {
    std::string value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ')) value.erase(0, 1);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.pop_back();
    (*static_cast<std::map<std::string, std::string, web::CaseLess>*>(out))[line.substr(0, colon)] = value;
  }
  return size * n;
}

}  // namespace

HttpResponse httpRequest(const std::string& method, const std::string& url, const std::vector<std::string>& headers,
                         const std::string& body) {
  // A function-local static, so curl_global_init runs once, on the first request; a failure is
  // remembered and every later call throws as well.
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == 0;
  if (!initialised) throw std::runtime_error("curl_global_init");
  // The handle and the header list are owned by unique_ptrs with curl's own free functions, so
  // both are released on every exit, the throw below included.
  std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  curl_slist* list = nullptr;
  for (const auto& h : headers) list = curl_slist_append(list, h.c_str());
  std::unique_ptr<curl_slist, void (*)(curl_slist*)> listOwner(list, curl_slist_free_all);
  HttpResponse out;
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_CUSTOMREQUEST, method.c_str());
  // CUSTOMREQUEST only changes the method word on the wire; NOBODY also stops libcurl from waiting
  // for a body that a HEAD response never carries.
  if (method == "HEAD") curl_easy_setopt(curl.get(), CURLOPT_NOBODY, 1L);
  // POSTFIELDS points into `body` without copying it, which holds because `body` outlives
  // curl_easy_perform; POST and PATCH set it even when empty so an explicit zero-length body is
  // sent.
  if (!body.empty() || method == "POST" || method == "PATCH") {
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  }
  curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &out.body);
  curl_easy_setopt(curl.get(), CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(curl.get(), CURLOPT_HEADERDATA, &out.headers);
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 60L);
  CURLcode rc = curl_easy_perform(curl.get());
  long status = 0;
  // The status stays 0 when no response line arrived at all, which is how the check below tells a
  // transport failure from an early answer.
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  // A server that answers early (413) and closes may cut the upload: the answer still counts.
  if (rc != CURLE_OK && status == 0) throw std::runtime_error(std::string("HTTP: ") + curl_easy_strerror(rc));
  out.status = static_cast<int>(status);
  return out;
}

// Port 0 lets bind() take any free port; logging is off to keep test output quiet.
TestBackend::TestBackend(const TestDatabase& db, const std::function<void(Backend&)>& setup) {
  Config c;
  c.databaseUrl = db.apiConninfo;
  c.port = 0;
  c.jwtSecret = randomKey("secret-");
  c.publishableKey = randomKey("pk-");
  c.poolSize = 4;
  c.workers = 4;
  c.log = false;
  backend_ = std::make_unique<Backend>(std::move(c));
  // Runs before the server exists, so anything the setup registers is in place before the first
  // request can arrive.
  if (setup) setup(*backend_);
  // The handler captures `this` and forwards to backend_; members are destroyed in reverse order
  // of declaration, so server_ goes before the backend_ it calls into.
  server_ = std::make_unique<web::Server>([this](web::Request& req) { return backend_->handle(req); },
                                          backend_->serverOptions());
  port_ = server_->bind();
  if (port_ < 0) throw std::runtime_error("bind");
  // run() blocks on this thread; the destructor's stop() makes it return and join() waits, as a
  // joinable std::thread must be joined before it is destroyed.
  thread_ = std::thread([this] { server_->run(); });
}

TestBackend::~TestBackend() {
  server_->stop();
  thread_.join();
}

std::string TestBackend::url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

// iat is now and exp is now plus ttl in whole seconds, e.g. now 1000 and the one-hour default give
// exp 4600; a negative ttl yields exp below iat, an already expired token, signed with this
// backend's own secret.
std::string TestBackend::tokenFor(const std::string& userId, std::chrono::seconds ttl) const {
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  auth::AccessClaims claims;
  claims.sub = userId;
  claims.sessionId = "00000000-0000-4000-8000-000000000000";  // REST calls do not look the session up
  claims.iat = now.count();
  claims.exp = (now + ttl).count();
  return auth::signAccessToken(claims, config().jwtSecret);
}

HttpResponse TestBackend::call(const std::string& method, const std::string& path, const std::optional<std::string>& userId,
                               const std::string& body, std::vector<std::string> headers) {
  // `headers` is taken by value, so these additions never reach the caller's vector; the caller's
  // headers stay first in the request.
  headers.push_back("apikey: " + config().publishableKey);
  if (userId) headers.push_back("Authorization: Bearer " + tokenFor(*userId));
  if (!body.empty()) headers.push_back("Content-Type: application/json");
  return httpRequest(method, url(path), headers, body);
}

}  // namespace nimbora::backend::testing
