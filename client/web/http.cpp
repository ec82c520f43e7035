/*
 * Parses the parts of an incoming HTTP request and builds the responses. setTarget splits the
 * target into a decoded path and a parsed query, and parseBody fills form or files from the body
 * according to its Content-Type. The Request accessors return an empty string for anything absent.
 * Response factories set the status, body and Content-Type; header() replaces a header of the same
 * name rather than adding a second one. Helpers for percent coding, header parameters and cookies
 * serve both requests and responses.
 */
#include "client/web/http.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>

#include <nlohmann/json.hpp>

namespace nimbora::web {

namespace {

// The cast to unsigned char keeps a negative char out of std::tolower, where it would be
// undefined.
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool ieq(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

// Strips spaces and tabs at both ends and a trailing CR, so a line split at LF alone keeps no CR.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Returns -1 for any non-hex character; percentDecode tests for it.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string firstOf(const Params& m, const std::string& name) {
  auto it = m.find(name);
  return it == m.end() ? std::string() : it->second;
}

// A parameter of a header value such as `form-data; name="a"; filename="b;c.csv"` or
// `multipart/form-data; boundary=x`, after the leading type. A quoted value runs to the next quote:
// browsers percent-encode quotes and line breaks inside names, and a backslash is part of a
// Windows file name rather than an escape.
std::optional<std::string> headerParam(std::string_view value, std::string_view name) {
  // Parameters start after the first ';', so the leading type or disposition is never read as a
  // key.
  size_t pos = value.find(';');
  while (pos != std::string_view::npos) {
    ++pos;
    size_t eq = value.find_first_of("=;", pos);
    if (eq == std::string_view::npos) break;
    // Example: in "a; flag; name=x", "flag" meets ';' before any '=' and is skipped.
    if (value[eq] == ';') {  // a parameter without a value
      pos = eq;
      continue;
    }
    std::string_view key = trim(value.substr(pos, eq - pos));
    size_t start = eq + 1;
    while (start < value.size() && (value[start] == ' ' || value[start] == '\t')) ++start;
    std::string_view v;
    if (start < value.size() && value[start] == '"') {
      size_t close = value.find('"', start + 1);
      // An unclosed quote gives nullopt for the whole lookup, not only for this parameter.
      if (close == std::string_view::npos) return std::nullopt;
      v = value.substr(start + 1, close - start - 1);
      // The search for the next ';' starts at the closing quote, so filename="b;c.csv" keeps its
      // semicolon, and text between the quote and the next ';' is ignored.
      pos = value.find(';', close);
    } else {
      pos = value.find(';', start);
      v = trim(value.substr(start, pos == std::string_view::npos ? std::string_view::npos : pos - start));
    }
    // Keys are compared whole and without case, so looking up "name" never matches "filename".
    if (ieq(key, name)) return std::string(v);
  }
  return std::nullopt;
}

// multipart/form-data (RFC 7578): parts with a file name (even an empty one, as a file input left
// empty sends) go to files, the others to form. Lines end in CRLF; anything else is malformed.
bool parseMultipart(std::string_view body, const std::string& boundary, Request& req) {
  if (boundary.empty() || boundary.size() > 200) return false;
  // The CRLF before each delimiter belongs to the delimiter, not to the content before it. first
  // drops that CRLF because the body may open directly with the delimiter.
  const std::string delim = "\r\n--" + boundary;
  const std::string_view first = std::string_view(delim).substr(2);
  // The first delimiter usually opens the body; a preamble before it is skipped.
  size_t pos;
  // Example: with boundary "x", a body starting "--x\r\n" sets pos to 3, just past "--x".
  if (body.substr(0, first.size()) == first) {
    pos = first.size();
  } else {
    pos = body.find(delim);
    if (pos == std::string_view::npos) return false;
    pos += delim.size();
  }
  while (true) {
    // "--" straight after a delimiter marks the end of the body.
    if (body.substr(pos, 2) == "--") return true;  // closing delimiter; the epilogue is ignored
    while (pos < body.size() && (body[pos] == ' ' || body[pos] == '\t')) ++pos;  // transport padding
    if (body.substr(pos, 2) != "\r\n") return false;
    pos += 2;
    // Headers end at an empty line; a part may have none at all.
    size_t contentStart;
    std::string_view head;
    // An empty line straight after the delimiter means the part has no headers.
    if (body.substr(pos, 2) == "\r\n") {
      contentStart = pos + 2;
    } else {
      size_t headEnd = body.find("\r\n\r\n", pos);
      if (headEnd == std::string_view::npos) return false;
      head = body.substr(pos, headEnd - pos);
      contentStart = headEnd + 4;
    }
    // Content runs up to the next delimiter, so it may hold any bytes except that sequence.
    size_t next = body.find(delim, contentStart);
    if (next == std::string_view::npos) return false;
    std::string_view content = body.substr(contentStart, next - contentStart);
    std::optional<std::string> name, filename;
    std::string type;
    size_t lp = 0;
    // head excludes the final CRLFCRLF, so its last line has no CRLF and ends the loop through the
    // npos branch. An empty head makes a single pass that finds nothing.
    while (lp <= head.size()) {
      size_t le = head.find("\r\n", lp);
      std::string_view line = head.substr(lp, le == std::string_view::npos ? std::string_view::npos : le - lp);
      size_t colon = line.find(':');
      if (colon != std::string_view::npos) {
        std::string_view hn = trim(line.substr(0, colon));
        std::string_view hv = trim(line.substr(colon + 1));
        if (ieq(hn, "Content-Disposition")) {
          // A later Content-Disposition line replaces both values taken from an earlier one.
          name = headerParam(hv, "name");
          filename = headerParam(hv, "filename");
        } else if (ieq(hn, "Content-Type")) {
          type = std::string(hv);
        }
      }
      if (le == std::string_view::npos) break;
      lp = le + 2;
    }
    // A part with a missing or empty name fails the whole body.
    if (!name || name->empty()) return false;
    // A filename that is present but empty still sends the part to files.
    if (filename) {
      req.files.push_back({std::move(*name), std::move(*filename), std::move(type), std::string(content)});
    } else {
      req.form.emplace(std::move(*name), std::string(content));
    }
    pos = next + delim.size();
  }
}

}  // namespace

// Orders strings ignoring ASCII case, so two names that differ only in case compare as equal.
bool CaseLess::operator()(std::string_view a, std::string_view b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return lower(x) < lower(y); });
}

std::string Request::header(std::string_view name) const {
  auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}
std::string Request::cookie(const std::string& name) const {
  auto it = cookies.find(name);
  return it == cookies.end() ? std::string() : it->second;
}
std::string Request::queryParam(const std::string& name) const { return firstOf(query, name); }
std::string Request::formValue(const std::string& name) const { return firstOf(form, name); }
bool Request::hasForm(const std::string& name) const { return form.count(name) > 0; }
std::string Request::param(const std::string& name) const {
  auto it = params.find(name);
  return it == params.end() ? std::string() : it->second;
}

std::string Cookie::serialize() const {
  std::string s = name + "=" + value + "; Path=" + path;
  // A negative Max-Age leaves the attribute out, which makes a session cookie.
  if (maxAgeSeconds >= 0) s += "; Max-Age=" + std::to_string(maxAgeSeconds);
  if (httpOnly) s += "; HttpOnly";
  if (!sameSite.empty()) s += "; SameSite=" + sameSite;
  return s;
}

Response& Response::header(std::string name, std::string value) {
  auto it = headers.find(name);
  if (it != headers.end()) {
    it->second = std::move(value);
  } else {
    headers.emplace(std::move(name), std::move(value));
  }
  return *this;
}

std::string Response::headerValue(std::string_view name) const {
  auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

Response& Response::setCookie(Cookie c) {
  cookies.push_back(std::move(c));
  return *this;
}

// Merges the event into any HX-Trigger object already set: a current value that is not a JSON
// object is replaced by a fresh object, and a detail that is not JSON is stored as a JSON string.
// Example: ("saved", "{\"id\":3}") and then ("closed", "x") give {"saved":{"id":3},"closed":"x"}.
// Repeating an event replaces its detail.
Response& Response::hxTrigger(const std::string& event, const std::string& detailJson) {
  nlohmann::json obj = nlohmann::json::object();
  std::string current = headerValue("HX-Trigger");
  if (!current.empty()) {
    auto parsed = nlohmann::json::parse(current, nullptr, false);
    if (parsed.is_object()) obj = std::move(parsed);
  }
  auto detail = nlohmann::json::parse(detailJson, nullptr, false);
  obj[event] = detail.is_discarded() ? nlohmann::json(detailJson) : detail;
  // Header values travel as Latin-1: characters beyond ASCII go as JSON escapes.
  return header("HX-Trigger", obj.dump(-1, ' ', true));
}

Response Response::html(std::string body, int status) {
  Response r;
  r.status = status;
  r.body = std::move(body);
  r.header("Content-Type", "text/html; charset=utf-8");
  return r;
}

Response Response::text(std::string body, int status, std::string contentType) {
  Response r;
  r.status = status;
  r.body = std::move(body);
  r.header("Content-Type", std::move(contentType));
  return r;
}

namespace {

std::string_view baseName(std::string_view name) {
  // Both separators count, so "C:\\tmp\\a.csv" and "dir/a.csv" both reduce to "a.csv".
  if (auto slash = name.find_last_of("/\\"); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  return name;
}

}  // namespace

std::string safeFileName(std::string_view name) {
  name = baseName(name);
  std::string out;
  for (unsigned char c : name) {
    // Each byte that is a control, non-ASCII, a quote, a semicolon or a percent sign becomes '_'.
    // Example: "relatório.pdf" becomes "relat__rio.pdf", because ó is two bytes in UTF-8.
    out += (c < 0x20 || c >= 0x7f || c == '"' || c == ';' || c == '%') ? '_' : static_cast<char>(c);
  }
  // Nothing but dots and blanks would name a folder or nothing at all.
  if (out.find_first_not_of("._ ") == std::string::npos) return "ficheiro";
  return out;
}

Response Response::download(std::string_view fileName, std::string mediaType, std::string body) {
  const std::string plain = safeFileName(fileName);
  const std::string_view exact = baseName(fileName);
  Response r;
  r.body = std::move(body);
  r.header("Content-Type", std::move(mediaType));
  std::string disposition = "attachment; filename=\"" + plain + "\"";
  // filename* carries the exact UTF-8 name, percent-encoded, beside the ASCII fallback. It is left
  // out when the base name holds only dots and spaces.
  if (exact.find_first_not_of(". ") != std::string_view::npos) {
    disposition += "; filename*=UTF-8''" + percentEncode(exact);
  }
  r.header("Content-Disposition", std::move(disposition));
  r.header("Cache-Control", "no-store");
  return r;
}

Response Response::json(std::string body, int status) {
  return text(std::move(body), status, "application/json");
}

Response Response::redirect(const std::string& location, int status) {
  Response r;
  r.status = status;
  r.header("Location", location);
  return r;
}

Response Response::error(int status, std::string_view message) {
  return text(std::string(message), status);
}

std::optional<std::string> percentDecode(std::string_view in, bool plusIsSpace) {
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (c == '%') {
      // A '%' needs two more characters: "%4" at the end of the input fails.
      if (i + 2 >= in.size()) return std::nullopt;
      int hi = hexValue(in[i + 1]), lo = hexValue(in[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      // Example: "%41" gives 'A'. Any byte can result, NUL included, which setTarget checks for
      // afterwards.
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else if (c == '+' && plusIsSpace) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

std::string percentEncode(std::string_view in) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(in.size());
  for (unsigned char c : in) {
    // Only letters, digits and - _ . ~ pass unchanged; a space becomes "%20".
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

bool parseUrlEncoded(std::string_view body, Params& out) {
  size_t pos = 0;
  // Empty pairs such as the one in "a=1&&b=2" are skipped.
  while (pos <= body.size()) {
    size_t amp = body.find('&', pos);
    std::string_view pair = body.substr(pos, amp == std::string_view::npos ? std::string_view::npos : amp - pos);
    if (!pair.empty()) {
      size_t eq = pair.find('=');
      auto k = percentDecode(pair.substr(0, eq), true);
      // A pair with no '=' gets an empty value: "flag" gives flag="".
      auto v = percentDecode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1), true);
      // A single bad escape in any key or value fails the whole parse.
      if (!k || !v) return false;
      out.emplace(std::move(*k), std::move(*v));
    }
    if (amp == std::string_view::npos) break;
    pos = amp + 1;
  }
  return true;
}

std::map<std::string, std::string> parseCookieHeader(std::string_view header) {
  std::map<std::string, std::string> out;
  size_t pos = 0;
  while (pos < header.size()) {
    size_t semi = header.find(';', pos);
    std::string_view part = trim(header.substr(pos, semi == std::string_view::npos ? std::string_view::npos : semi - pos));
    size_t eq = part.find('=');
    // Parts without '=' or with an empty name are skipped. std::map::emplace keeps the first of
    // two cookies with the same name.
    if (eq != std::string_view::npos && eq > 0) {
      out.emplace(std::string(trim(part.substr(0, eq))), std::string(trim(part.substr(eq + 1))));
    }
    if (semi == std::string_view::npos) break;
    pos = semi + 1;
  }
  return out;
}

bool parseBody(Request& req) {
  std::string type = req.header("Content-Type");
  // Only the media type before ';' is compared, trimmed and ignoring case; the parameters stay in
  // type for the boundary lookup.
  std::string_view t = trim(std::string_view(type).substr(0, type.find(';')));
  if (ieq(t, "application/x-www-form-urlencoded")) return parseUrlEncoded(req.body, req.form);
  // A missing boundary becomes "", which parseMultipart refuses.
  if (ieq(t, "multipart/form-data")) return parseMultipart(req.body, headerParam(type, "boundary").value_or(""), req);
  if (ieq(t, "application/json")) {
    if (req.body.empty()) return true;
    // The JSON is only checked for validity; its fields are not copied into form.
    return nlohmann::json::accept(req.body);
  }
  return true;  // other bodies are left to the handler
}

bool setTarget(Request& req, std::string_view target) {
  size_t q = target.find('?');
  std::string_view rawPath = target.substr(0, q);
  if (rawPath.empty() || rawPath.front() != '/') return false;
  auto decoded = percentDecode(rawPath, false);
  // NUL is checked after decoding, so a path containing "%00" is refused.
  if (!decoded || decoded->find('\0') != std::string::npos) return false;
  req.path = std::move(*decoded);
  req.queryString = q == std::string_view::npos ? std::string() : std::string(target.substr(q + 1));
  // The query map is cleared first, so a second call does not mix in old keys.
  req.query.clear();
  return parseUrlEncoded(req.queryString, req.query);
}

const char* statusText(int status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    // Any other status gets empty reason text.
    default: return "";
  }
}

}  // namespace nimbora::web
