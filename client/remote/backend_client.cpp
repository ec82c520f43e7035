/*
 * Sends every backend request through libcurl. TableQuery builds a /rest/v1 path with query
 * parameters, and `read`, `write` and `rpc` add their headers and pass through `call`. `call`
 * takes the bearer from the TokenSource, retries once after a 401 and a successful refresh, and
 * uses `send` for the transfer itself. `send` runs on a per-thread curl handle and throws
 * NetworkError only when no answer arrived. HTTP error statuses are returned, and callers map them
 * with `errorFromAnswer`.
 */
#include "client/remote/backend_client.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <mutex>
#include <stdexcept>
#include <utility>

#include <curl/curl.h>

#include "client/web/http.hpp"

namespace nimbora::remote {

namespace {

using nlohmann::json;

constexpr const char* kOfflineMessage =
    "Sem ligação à internet. Esta operação fica disponível quando a ligação voltar.";

// One easy handle per thread, reset between requests: libcurl keeps its connection cache on the
// handle, so successive requests of a thread reuse the open connection (keep-alive).
class ThreadHandle {
 public:
  ThreadHandle() {
    static std::once_flag once;
    // `curl_global_init` must run once per process before any handle exists; `call_once` keeps
    // concurrent first uses on different threads from racing.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    handle_ = curl_easy_init();
    if (!handle_) throw std::runtime_error("curl_easy_init falhou");
  }
  ~ThreadHandle() { curl_easy_cleanup(handle_); }
  ThreadHandle(const ThreadHandle&) = delete;
  ThreadHandle& operator=(const ThreadHandle&) = delete;

  CURL* get() {
    // Resetting clears the previous request's options, headers list pointer and callbacks, while
    // the handle's connection cache survives for reuse.
    curl_easy_reset(handle_);
    return handle_;
  }

 private:
  CURL* handle_ = nullptr;
};

CURL* threadHandle() {
  // Created lazily on each thread's first request and cleaned up when that thread exits, so a
  // handle is never shared between threads.
  thread_local ThreadHandle handle;
  return handle.get();
}

size_t onBody(char* data, size_t size, size_t count, void* out) {
  // Returning the full byte count tells libcurl the chunk was consumed; any other value would
  // abort the transfer.
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

size_t onHeader(char* data, size_t size, size_t count, void* out) {
  // libcurl passes one header line per call. The status line and the blank line that ends the
  // headers have no colon and are skipped.
  std::string_view line(data, size * count);
  auto colon = line.find(':');
  if (colon != std::string_view::npos) {
    std::string name(line.substr(0, colon));
    // Names are lower-cased so lookups like "content-range" match any casing. A repeated header
    // keeps its last value.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) value.remove_suffix(1);
    (*static_cast<std::map<std::string, std::string>*>(out))[name] = std::string(value);
  }
  return size * count;
}

// A value inside a group or an in-list: always quoted, so commas, parentheses and dots in the
// text are data.
std::string quotedValue(std::string_view value) {
  // Example: a"b becomes "a\"b"; backslashes and double quotes are escaped, everything else is
  // copied as is.
  std::string out = "\"";
  for (char c : value) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += ',';
    out += item;
  }
  return out;
}

}  // namespace

NetworkError::NetworkError(std::string detail)
    : core::AppError(kOfflineMessage, core::codes::offline), detail_(std::move(detail)) {}

// ---- TableQuery ----

TableQuery& TableQuery::select(std::string columns) {
  params_.emplace_back("select", std::move(columns));
  return *this;
}

TableQuery& TableQuery::filter(std::string_view column, std::string_view op, std::string_view value) {
  // Produces one parameter such as `status=eq.open`; the value is not quoted here, unlike in `in`
  // and `cond`.
  params_.emplace_back(std::string(column), std::string(op) + "." + std::string(value));
  return *this;
}

TableQuery& TableQuery::in(std::string_view column, const std::vector<std::string>& values) {
  std::vector<std::string> items;
  items.reserve(values.size());
  for (const auto& v : values) items.push_back(quotedValue(v));
  // Example: values {"a", "b,c"} give `in.("a","b,c")`. An empty list gives `in.()`.
  return filter(column, "in", "(" + joined(items) + ")");
}

std::string TableQuery::cond(std::string_view column, std::string_view op, std::string_view value) {
  // "is" takes a keyword, which quoting would turn into text.
  if (op == "is") return std::string(column) + ".is." + std::string(value);
  return std::string(column) + "." + std::string(op) + "." + quotedValue(value);
}

std::string TableQuery::andGroup(const std::vector<std::string>& items) { return "and(" + joined(items) + ")"; }

TableQuery& TableQuery::orGroup(const std::vector<std::string>& items) {
  params_.emplace_back("or", "(" + joined(items) + ")");
  return *this;
}

TableQuery& TableQuery::order(std::string_view column, bool descending, std::optional<bool> nullsFirst) {
  std::string term = std::string(column) + (descending ? ".desc" : ".asc");
  if (nullsFirst) term += *nullsFirst ? ".nullsfirst" : ".nullslast";
  // All order terms merge into one parameter. `order("name")` then `order("date", true)` gives
  // `order=name.asc,date.desc`, with the first call as the primary key.
  auto it = std::find_if(params_.begin(), params_.end(), [](const auto& p) { return p.first == "order"; });
  if (it == params_.end()) {
    params_.emplace_back("order", std::move(term));
  } else {
    it->second += "," + term;
  }
  return *this;
}

TableQuery& TableQuery::range(long long first, long long last) {
  // Stored rather than put in `params_`; `read` sends it as a Range header.
  range_ = {first, last};
  return *this;
}

TableQuery& TableQuery::countExact() {
  count_ = true;
  return *this;
}

TableQuery& TableQuery::single() {
  single_ = true;
  return *this;
}

TableQuery& TableQuery::onConflict(std::string columns) {
  params_.emplace_back("on_conflict", std::move(columns));
  return *this;
}

std::string TableQuery::path() const {
  // Parameters keep their insertion order, and both names and values are percent-encoded. Repeated
  // filters on one column become repeated parameters.
  std::string out = "/rest/v1/" + web::percentEncode(table_);
  char sep = '?';
  for (const auto& [name, value] : params_) {
    out += sep;
    out += web::percentEncode(name) + "=" + web::percentEncode(value);
    sep = '&';
  }
  return out;
}

std::optional<long long> contentRangeTotal(std::string_view header) {
  auto slash = header.rfind('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view total = header.substr(slash + 1);
  long long v = -1;
  auto [end, ec] = std::from_chars(total.data(), total.data() + total.size(), v);
  if (ec != std::errc() || end != total.data() + total.size() || v < 0) return std::nullopt;
  return v;
}

core::AppError errorFromAnswer(const HttpAnswer& answer, const core::DbErrorOptions& options) {
  json body = json::parse(answer.body, nullptr, false);
  core::DbError error;
  // Both `code` and `message` must be present for the body to count as a backend error. Otherwise
  // a synthetic code such as "HTTP502" is used.
  if (body.is_object() && body.contains("code") && body.contains("message")) {
    auto text = [&](const char* key) {
      auto it = body.find(key);
      return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    error.code = text("code");
    error.message = text("message");
    // `hint` is only set when non-empty, while `details` is always assigned, possibly as an empty
    // string.
    if (auto hint = text("hint"); !hint.empty()) error.hint = hint;
    error.details = text("details");
  } else {
    error.code = "HTTP" + std::to_string(answer.status);
    error.message = "O servidor respondeu com o erro " + std::to_string(answer.status) + ".";
  }
  return core::mapDbError(error, options);
}

// ---- BackendClient ----

BackendClient::BackendClient(ClientSettings settings, std::shared_ptr<TokenSource> tokens)
    : settings_(std::move(settings)), tokens_(std::move(tokens)) {
  while (!settings_.url.empty() && settings_.url.back() == '/') settings_.url.pop_back();
}

HttpAnswer BackendClient::send(std::string_view method, std::string_view path, const std::string& body,
                               const std::vector<std::string>& extraHeaders, const std::optional<std::string>& bearer) {
  // Caller headers go first; `apikey` and `Authorization` are always added after them.
  std::vector<std::string> headers = extraHeaders;
  headers.push_back("apikey: " + settings_.publishableKey);
  // Without a bearer, the publishable key itself is the bearer token.
  headers.push_back("Authorization: Bearer " + bearer.value_or(settings_.publishableKey));
  if (!body.empty()) headers.emplace_back("Content-Type: application/json");

  CURL* curl = threadHandle();
  curl_slist* list = nullptr;
  for (const auto& h : headers) list = curl_slist_append(list, h.c_str());
  // The list must stay alive until `curl_easy_perform` returns; `owner` frees it when `send`
  // exits, even on a throw.
  std::unique_ptr<curl_slist, void (*)(curl_slist*)> owner(list, curl_slist_free_all);

  const std::string url = settings_.url + std::string(path);
  const std::string verb(method);
  HttpAnswer answer;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, verb.c_str());
  // POST and PATCH always get a body, even an empty one with size 0, so curl sends a zero-length
  // body instead of none. `body` is a reference that outlives the transfer.
  if (!body.empty() || verb == "POST" || verb == "PATCH") {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  }
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &answer.headers);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings_.connectTimeout.count()));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(settings_.timeout.count()));
  // Disables signal-based timeouts, which libcurl needs when requests run on several threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // An empty string accepts every encoding libcurl supports and has it decode the body before
  // `onBody` sees it.
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  CURLcode rc = curl_easy_perform(curl);
  // Only transport failures throw here; a 4xx or 5xx answer is returned with its status for the
  // caller to inspect.
  if (rc != CURLE_OK) throw NetworkError(curl_easy_strerror(rc));
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
  curl_easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &answer.newConnections);
  return answer;
}

HttpAnswer BackendClient::call(std::string_view method, const std::string& path, const std::string& body,
                               const std::vector<std::string>& headers) {
  std::optional<std::string> token = tokens_ ? tokens_->accessToken() : std::nullopt;
  HttpAnswer answer = send(method, path, body, headers, token);
  // An access token can expire between the check and the request: refresh once and repeat.
  if (answer.status == 401 && token && tokens_->refreshRejected(*token)) {
    token = tokens_->accessToken();
    answer = send(method, path, body, headers, token);
  }
  if (answer.status == 401) {
    core::AppError mapped = errorFromAnswer(answer);
    // Mapped with default options, so the caller's DbErrorOptions do not apply to a 401.
    throw SessionRejected(mapped.message(), mapped.code());
  }
  return answer;
}

ReadResult BackendClient::read(const TableQuery& query, const core::DbErrorOptions& options) {
  std::vector<std::string> headers;
  if (query.rows()) {
    // Example: `range(0, 24)` sends `Range: 0-24`, both ends inclusive, which is 25 rows.
    headers.push_back("Range: " + std::to_string(query.rows()->first) + "-" + std::to_string(query.rows()->second));
  }
  if (query.wantsCount()) headers.emplace_back("Prefer: count=exact");
  // With this Accept header the backend answers one object instead of an array.
  if (query.wantsSingle()) headers.emplace_back("Accept: application/vnd.pgrst.object+json");
  HttpAnswer answer = call("GET", query.path(), {}, headers);
  if (answer.status >= 400) throw errorFromAnswer(answer, options);
  ReadResult result;
  result.rows = json::parse(answer.body, nullptr, false);
  if (result.rows.is_discarded()) throw core::AppError("Resposta inválida do servidor.");
  if (query.wantsCount()) {
    auto it = answer.headers.find("content-range");
    // `count` stays empty when the header is absent or its total is "*".
    if (it != answer.headers.end()) result.count = contentRangeTotal(it->second);
  }
  return result;
}

json BackendClient::write(std::string_view method, const TableQuery& query, const json* body,
                          std::vector<std::string> headers, const core::DbErrorOptions& options) {
  // Asks the backend to return the written rows; without it they would not come back.
  headers.emplace_back("Prefer: return=representation");
  if (query.wantsSingle()) headers.emplace_back("Accept: application/vnd.pgrst.object+json");
  HttpAnswer answer = call(method, query.path(), body ? body->dump() : std::string(), headers);
  if (answer.status >= 400) throw errorFromAnswer(answer, options);
  // An empty body, such as when no rows come back, becomes an empty array rather than a parse
  // error.
  if (answer.body.empty()) return json::array();
  json rows = json::parse(answer.body, nullptr, false);
  if (rows.is_discarded()) throw core::AppError("Resposta inválida do servidor.");
  return rows;
}

json BackendClient::insert(const TableQuery& table, const json& rows, const core::DbErrorOptions& options) {
  return write("POST", table, &rows, {}, options);
}

json BackendClient::upsert(const TableQuery& table, const json& rows, const core::DbErrorOptions& options) {
  // Placed before the `return=representation` header that `write` appends; which rows merge
  // depends on the conflict columns set with `onConflict`.
  return write("POST", table, &rows, {"Prefer: resolution=merge-duplicates"}, options);
}

json BackendClient::update(const TableQuery& filters, const json& changes, const core::DbErrorOptions& options) {
  return write("PATCH", filters, &changes, {}, options);
}

json BackendClient::remove(const TableQuery& filters, const core::DbErrorOptions& options) {
  // With a null body the empty string is sent, and since DELETE is not POST or PATCH, no
  // POSTFIELDS are set.
  return write("DELETE", filters, nullptr, {}, options);
}

json BackendClient::rpc(std::string_view function, const json& params, const core::DbErrorOptions& options) {
  if (!params.is_object()) throw std::invalid_argument("rpc: os parâmetros são um objeto");
  // Every key must start with "p_". An empty object passes the check and is sent as {}.
  for (const auto& [key, value] : params.items()) {
    if (key.rfind("p_", 0) != 0) throw std::invalid_argument("rpc: parâmetro sem p_: " + key);
  }
  HttpAnswer answer = call("POST", "/rest/v1/rpc/" + web::percentEncode(function), params.dump(), {});
  if (answer.status >= 400) throw errorFromAnswer(answer, options);
  // An empty answer, such as from a function that returns nothing, gives JSON null.
  if (answer.body.empty()) return nullptr;
  json value = json::parse(answer.body, nullptr, false);
  if (value.is_discarded()) throw core::AppError("Resposta inválida do servidor.");
  return value;
}

}  // namespace nimbora::remote
