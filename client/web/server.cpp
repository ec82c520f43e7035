#include "client/web/server.hpp"

#include <strings.h>

#include <chrono>
#include <cstdio>
#include <mutex>

#include <httplib.h>

namespace nimbora::web {

namespace {

constexpr size_t kMaxBody = 32u * 1024 * 1024;
constexpr size_t kWorkers = 32;

std::mutex logMutex;

void logLine(const Request& req, int status, double ms) {
  std::lock_guard<std::mutex> lock(logMutex);
  std::fprintf(stderr, "%s %s %d %.1fms\n", req.method.c_str(), redactPath(req.path).c_str(), status, ms);
}

bool convert(const httplib::Request& in, Request& out) {
  out.method = in.method;
  if (!setTarget(out, in.target.empty() ? in.path : in.target)) return false;
  for (const auto& [k, v] : in.headers) out.headers.emplace(k, v);
  out.cookies = parseCookieHeader(out.header("Cookie"));
  out.remoteAddress = in.remote_addr;
  if (!in.files.empty()) {
    // httplib has already split a multipart body; parts without a file name are fields.
    for (const auto& [name, part] : in.files) {
      if (part.filename.empty() && part.content_type.empty()) {
        out.form.emplace(name, part.content);
      } else {
        out.files.push_back({name, part.filename, part.content_type, part.content});
      }
    }
    return true;
  }
  out.body = in.body;
  return parseBody(out);
}

void write(const Response& r, httplib::Response& res) {
  res.status = r.status;
  std::string type = "text/plain; charset=utf-8";
  for (const auto& [k, v] : r.headers) {
    if (strcasecmp(k.c_str(), "Content-Type") == 0) {
      type = v;
    } else {
      res.set_header(k.c_str(), v);
    }
  }
  for (const auto& c : r.cookies) res.headers.emplace("Set-Cookie", c.serialize());
  if (r.status != 304 && r.status != 204) res.set_content(r.body, type.c_str());
}

}  // namespace

std::string redactPath(const std::string& path) {
  for (const char* secretPrefix : {"/f/", "/convite/"}) {
    std::string p = secretPrefix;
    if (path.rfind(p, 0) == 0 && path.size() > p.size()) return p + "…";
  }
  return path;
}

struct Server::Impl {
  Handler handler;
  ServerOptions options;
  httplib::Server http;

  void serve(const httplib::Request& hreq, httplib::Response& hres) {
    auto start = std::chrono::steady_clock::now();
    Request req;
    Response resp;
    if (!convert(hreq, req)) {
      resp = Response::error(400, "Pedido inválido.");
    } else {
      try {
        resp = handler(req);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "erro ao servir %s: %s\n", redactPath(req.path).c_str(), e.what());
        resp = Response::error(500, "Erro interno.");
      }
    }
    write(resp, hres);
    if (options.log) {
      logLine(req, resp.status,
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
  }
};

Server::Server(Handler handler, ServerOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->handler = std::move(handler);
  impl_->options = std::move(options);
  auto& http = impl_->http;
  http.set_payload_max_length(kMaxBody);
  http.set_read_timeout(10, 0);
  http.set_write_timeout(10, 0);
  http.set_keep_alive_timeout(5);
  http.set_keep_alive_max_count(1000);
  // Headers and body go out in separate writes: without this, Nagle's algorithm and delayed
  // ACKs hold every keep-alive answer back by tens of milliseconds.
  http.set_tcp_nodelay(true);
  // A keep-alive connection holds a worker while it is open; enough workers for a browser's
  // parallel connections plus the tests and load scripts.
  http.new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
  // GET and HEAD carry no body: serve them before httplib's own routing (no pattern matching).
  http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    if (req.method != "GET" && req.method != "HEAD") return httplib::Server::HandlerResponse::Unhandled;
    impl_->serve(req, res);
    return httplib::Server::HandlerResponse::Handled;
  });
  // Bodies are read through a content reader: the library's own reading refuses url-encoded forms
  // over 8 KiB (a document of thirty lines), while the payload limit above is what guards memory.
  auto withBody = [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
    httplib::Request full = req;
    bool ok = false;
    if (req.is_multipart_form_data()) {
      httplib::MultipartFormDataItems parts;
      ok = reader(
          [&](const httplib::MultipartFormData& part) {
            parts.push_back(part);
            return true;
          },
          [&](const char* data, size_t n) {
            if (!parts.empty()) parts.back().content.append(data, n);
            return true;
          });
      for (auto& part : parts) full.files.emplace(part.name, std::move(part));
    } else {
      ok = reader([&](const char* data, size_t n) {
        full.body.append(data, n);
        return true;
      });
    }
    if (!ok) {
      res.status = 400;
      return;
    }
    impl_->serve(full, res);
  };
  http.Post(".*", withBody);
  http.Put(".*", withBody);
  http.Patch(".*", withBody);
  http.Delete(".*", withBody);
  http.Options(".*", [this](const httplib::Request& req, httplib::Response& res) { impl_->serve(req, res); });
}

Server::~Server() { stop(); }

int Server::bind() {
  if (impl_->options.port == 0) return impl_->http.bind_to_any_port(impl_->options.host);
  return impl_->http.bind_to_port(impl_->options.host, impl_->options.port) ? impl_->options.port : -1;
}

bool Server::run() { return impl_->http.listen_after_bind(); }

void Server::stop() {
  if (impl_ && impl_->http.is_running()) impl_->http.stop();
}

}  // namespace nimbora::web
