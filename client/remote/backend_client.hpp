#pragma once
// The one client of the hosted backend: table reads and writes under /rest/v1, server functions
// under /rest/v1/rpc and the auth endpoints. Every request carries the publishable key (`apikey`)
// and a bearer token (the user's access token when signed in, else the key). Failures become
// AppError through mapDbError; a rejected token and an unreachable server have their own types so
// the session and the offline copy can tell them apart.
//
//   remote::BackendClient client({url, key});
//   auto page = client.read(remote::TableQuery("customers").select("id,name")
//                               .ilike("name", "*ana*").order("name").range(0, 24).countExact());
//   auto row = client.rpc("save_document", {{"p_tenant", tenantId}, {"p_doc", doc}});
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "client/core/app_error.hpp"

namespace nimbora::remote {

// The server could not be reached or did not answer (no HTTP status): the offline mode's cue.
class NetworkError : public core::AppError {
 public:
  explicit NetworkError(std::string detail);
  // What libcurl said, for the log; never shown.
  const std::string& detail() const noexcept { return detail_; }

 private:
  std::string detail_;
};

// The backend refused the bearer token (HTTP 401) even after a refresh: the session is over.
class SessionRejected : public core::AppError {
 public:
  using core::AppError::AppError;
};

struct ClientSettings {
  std::string url;             // base address, without a trailing slash needed
  std::string publishableKey;  // sent with every request
  std::chrono::milliseconds connectTimeout{5000};
  std::chrono::milliseconds timeout{30000};
};

// Where the bearer token comes from. `accessToken` gives the current token (refreshing it first
// when it is about to expire) or nothing when signed out; `refreshRejected` is asked once after the
// backend rejected `token` and answers whether a new one is now available.
class TokenSource {
 public:
  virtual ~TokenSource() = default;
  virtual std::optional<std::string> accessToken() = 0;
  virtual bool refreshRejected(const std::string& token) { (void)token; return false; }
};

// A read or the filters of a write on one table, in the REST layer's query language. Values are
// quoted where the syntax needs it; searches should go through core text cleaning first.
class TableQuery {
 public:
  explicit TableQuery(std::string table) : table_(std::move(table)) {}

  TableQuery& select(std::string columns);
  TableQuery& eq(std::string_view column, std::string_view value) { return filter(column, "eq", value); }
  TableQuery& neq(std::string_view column, std::string_view value) { return filter(column, "neq", value); }
  TableQuery& gt(std::string_view column, std::string_view value) { return filter(column, "gt", value); }
  TableQuery& gte(std::string_view column, std::string_view value) { return filter(column, "gte", value); }
  TableQuery& lt(std::string_view column, std::string_view value) { return filter(column, "lt", value); }
  TableQuery& lte(std::string_view column, std::string_view value) { return filter(column, "lte", value); }
  // `*` is the wildcard.
  TableQuery& ilike(std::string_view column, std::string_view pattern) { return filter(column, "ilike", pattern); }
  TableQuery& in(std::string_view column, const std::vector<std::string>& values);
  // "null", "true" or "false".
  TableQuery& is(std::string_view column, std::string_view value) { return filter(column, "is", value); }
  TableQuery& isNull(std::string_view column) { return is(column, "null"); }
  // One condition of an or/and group: "name.ilike.*ana*" with the value quoted.
  static std::string cond(std::string_view column, std::string_view op, std::string_view value);
  static std::string andGroup(const std::vector<std::string>& items);
  // or=(a,b,…) over conditions built with cond() / andGroup().
  TableQuery& orGroup(const std::vector<std::string>& items);
  TableQuery& order(std::string_view column, bool descending = false, std::optional<bool> nullsFirst = std::nullopt);
  // Inclusive rows, as the Range header.
  TableQuery& range(long long first, long long last);
  TableQuery& countExact();
  // Exactly one row expected: none or several is PGRST116 ("Registo não encontrado.").
  TableQuery& single();
  TableQuery& onConflict(std::string columns);

  const std::string& table() const { return table_; }
  // "/rest/v1/<table>?…", every value percent-encoded.
  std::string path() const;
  const std::optional<std::pair<long long, long long>>& rows() const { return range_; }
  bool wantsCount() const { return count_; }
  bool wantsSingle() const { return single_; }

 private:
  TableQuery& filter(std::string_view column, std::string_view op, std::string_view value);

  std::string table_;
  std::vector<std::pair<std::string, std::string>> params_;
  std::optional<std::pair<long long, long long>> range_;
  bool count_ = false;
  bool single_ = false;
};

struct ReadResult {
  nlohmann::json rows;             // an array, or the object of a single() read
  std::optional<long long> count;  // with countExact(), from Content-Range
};

// The total of a Content-Range header ("0-24/312", "*/0"); nothing for "*" or malformed text.
std::optional<long long> contentRangeTotal(std::string_view header);

// One HTTP answer, before error mapping.
struct HttpAnswer {
  long status = 0;
  std::map<std::string, std::string> headers;  // names lower-cased
  std::string body;
  long newConnections = 0;  // connections opened for this request (0: an open one was reused)
};

class BackendClient {
 public:
  explicit BackendClient(ClientSettings settings, std::shared_ptr<TokenSource> tokens = nullptr);

  const ClientSettings& settings() const { return settings_; }
  void setTokenSource(std::shared_ptr<TokenSource> tokens) { tokens_ = std::move(tokens); }

  ReadResult read(const TableQuery& query, const core::DbErrorOptions& options = {});
  // Rows as stored (return=representation): an array, or one object for a single object in.
  nlohmann::json insert(const TableQuery& table, const nlohmann::json& rows, const core::DbErrorOptions& options = {});
  // Insert or, on the conflict columns, merge.
  nlohmann::json upsert(const TableQuery& table, const nlohmann::json& rows, const core::DbErrorOptions& options = {});
  // The changed rows.
  nlohmann::json update(const TableQuery& filters, const nlohmann::json& changes, const core::DbErrorOptions& options = {});
  nlohmann::json remove(const TableQuery& filters, const core::DbErrorOptions& options = {});
  // A server function with one object of p_ parameters; its JSON answer (null when empty).
  nlohmann::json rpc(std::string_view function, const nlohmann::json& params, const core::DbErrorOptions& options = {});

  // A request to any path of the backend ("/auth/v1/token?grant_type=password"), with the headers
  // above plus `extraHeaders` ("Name: value"); `bearer` replaces the token source's. No error
  // mapping: the caller reads the status. Throws NetworkError without an answer.
  HttpAnswer send(std::string_view method, std::string_view path, const std::string& body,
                  const std::vector<std::string>& extraHeaders = {},
                  const std::optional<std::string>& bearer = std::nullopt);

 private:
  HttpAnswer call(std::string_view method, const std::string& path, const std::string& body,
                  const std::vector<std::string>& headers);
  nlohmann::json write(std::string_view method, const TableQuery& query, const nlohmann::json* body,
                       std::vector<std::string> headers, const core::DbErrorOptions& options);

  ClientSettings settings_;
  std::shared_ptr<TokenSource> tokens_;
};

// The backend's error body { code, message, hint, details } of a failed answer, as an AppError
// (mapDbError). A body that is not one (a proxy's page) maps on the HTTP status alone.
core::AppError errorFromAnswer(const HttpAnswer& answer, const core::DbErrorOptions& options = {});

}  // namespace nimbora::remote
