#pragma once
// Transport-neutral request and response. Both the web edition's HTTP server and the desktop
// host's URI scheme turn their requests into these and call the application's handle().
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nimbora::web {

struct CaseLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const;
};

using Headers = std::multimap<std::string, std::string, CaseLess>;
using Params = std::multimap<std::string, std::string>;

struct UploadedFile {
  std::string field;
  std::string filename;
  std::string contentType;
  std::string content;
};

struct Request {
  std::string method = "GET";
  std::string path = "/";        // decoded path, without query
  std::string queryString;       // raw, without '?'
  Params query;
  Headers headers;
  std::map<std::string, std::string> cookies;
  std::string body;
  Params form;                   // url-encoded or multipart fields
  std::vector<UploadedFile> files;
  std::map<std::string, std::string> params;  // route parameters (":id", "*")

  // Set by the transport.
  bool desktop = false;          // served inside the desktop host
  std::string profileId;         // per-browser profile (fixed inside the desktop host)
  std::string remoteAddress;

  std::string header(std::string_view name) const;
  std::string cookie(const std::string& name) const;
  std::string queryParam(const std::string& name) const;
  std::string formValue(const std::string& name) const;
  std::string param(const std::string& name) const;
  bool hasForm(const std::string& name) const;
  bool isHtmx() const { return !header("HX-Request").empty(); }
  bool isBoosted() const { return !header("HX-Boosted").empty(); }
  // "path?query" as the browser asked for it.
  std::string target() const { return queryString.empty() ? path : path + "?" + queryString; }
};

struct Cookie {
  std::string name;
  std::string value;
  long maxAgeSeconds = -1;  // -1: session cookie; 0: delete
  bool httpOnly = true;
  std::string sameSite = "Strict";
  std::string path = "/";
  std::string serialize() const;
};

struct Response {
  int status = 200;
  Headers headers;
  std::string body;
  std::vector<Cookie> cookies;

  Response& header(std::string name, std::string value);
  std::string headerValue(std::string_view name) const;
  Response& setCookie(Cookie c);
  // htmx helpers.
  Response& hxRedirect(const std::string& url) { return header("HX-Redirect", url); }
  Response& hxPushUrl(const std::string& url) { return header("HX-Push-Url", url); }
  // Adds an event to HX-Trigger (a JSON object of event name to detail); several calls merge.
  Response& hxTrigger(const std::string& event, const std::string& detailJson = "null");

  static Response html(std::string body, int status = 200);
  static Response text(std::string body, int status = 200, std::string contentType = "text/plain; charset=utf-8");
  static Response json(std::string body, int status = 200);
  // A plain redirect; for htmx requests callers prefer hxRedirect.
  static Response redirect(const std::string& location, int status = 303);
  static Response error(int status, std::string_view message);
  // A file for the browser to save, never to show or swap into a page: "attachment" with the
  // name made safe (no path, quotes, separators or control characters in the plain form; the
  // full name, percent-encoded, in filename*), and not cached.
  static Response download(std::string_view fileName, std::string mediaType, std::string body);
};

// The plain-ASCII form of a download's file name: what is left after dropping any folder part,
// with every character outside printable ASCII, quotes, backslashes and semicolons as "_".
std::string safeFileName(std::string_view name);

// Parsing helpers used by the transports and tests. All return false (or nullopt) on malformed
// input instead of throwing.
std::optional<std::string> percentDecode(std::string_view in, bool plusIsSpace);
std::string percentEncode(std::string_view in);  // for a query value or path segment
bool parseUrlEncoded(std::string_view body, Params& out);
std::map<std::string, std::string> parseCookieHeader(std::string_view header);
// Fills form/files from the body according to Content-Type. Returns false when malformed.
bool parseBody(Request& req);
// Splits "path?query" into the request, decoding the path and parsing the query.
bool setTarget(Request& req, std::string_view target);

const char* statusText(int status);

}  // namespace nimbora::web
