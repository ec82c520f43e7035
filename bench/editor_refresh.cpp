// The editor's round trip on the server: a 30-line document posted as the page posts it
// (multipart), a quantity of line 15 changed each time; the body parsed, the request answered
// inside App::handle (no socket) and the answer compressed as the server does for Chromium.
// Counters: `bytes` per answer, `wire_bytes` compressed, `handler_ms` the editor handler's own
// time (its Server-Timing). The page's record of what it shows is posted back as the page does,
// so the figure is that of a user typing.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "client/app/app.hpp"
#include "client/core/context.hpp"
#include "client/customers/customers_service.hpp"
#include "client/products/items.hpp"
#include "client/web/compression.hpp"
#include "client/web/http.hpp"
#include "client/web/security.hpp"
#include "tests/support/world.hpp"

namespace {

using namespace nimbora;
using Fields = std::vector<std::pair<std::string, std::string>>;

struct Session {
  test::World world{{.wholeApp = true}};
  std::string cookie;
  std::string csrf;
  std::string customerId;
  std::string itemId;
  std::size_t wire = 0;  // the last answer's size compressed

  web::Response send(const std::string& method, const std::string& target, const Fields& form,
                     const std::string& multipartBody = {}) {
    web::Request req;
    req.method = method;
    web::setTarget(req, target);
    req.headers.emplace("HX-Request", "true");
    if (!cookie.empty()) req.cookies[std::string(web::kProfileCookie)] = cookie;
    if (method == "POST") req.headers.emplace(std::string(web::kCsrfHeader), csrf);
    for (const auto& [k, v] : form) req.form.emplace(k, v);
    if (!multipartBody.empty()) {
      req.headers.emplace("Content-Type", "multipart/form-data; boundary=bench");
      req.body = multipartBody;
      web::parseBody(req);
    }
    auto resp = world.app().handle(req);
    // Compressed as the server sends it to Chromium; `bytes` stays the answer's own size.
    if (!multipartBody.empty()) {
      req.headers.emplace("Accept-Encoding", "gzip, deflate, br, zstd");
      web::Response sent = resp;
      web::compressForClient(req, sent);
      wire = sent.body.size();
    }
    for (const auto& c : resp.cookies)
      if (c.name == web::kProfileCookie) cookie = c.value;
    // The token of a page drawn whole (sign-in steps); never searched for in the timed answers.
    static const std::regex token(R"re(name="csrf-token" content="([0-9a-f]+)")re");
    std::smatch m;
    if (multipartBody.empty() && std::regex_search(resp.body, m, token)) csrf = m[1];
    if (auto renewed = resp.headerValue("X-CSRF-Token"); !renewed.empty()) csrf = renewed;
    return resp;
  }

  Session() {
    send("GET", "/login", {});
    send("POST", "/login", {{"email", "demo@nimbora.example"}, {"password", "abcd"}});
    send("POST", "/empresas/selecionar", {{"tenantId", "t-kianda"}});
    core::Context& ctx = world.as("admin", "t-kianda");
    customers::Customer c;
    c.name = "Bengo Engenharia, Lda.";
    c.nif = "5417000123";
    c.city = "Luanda";
    c.address = "Rua 1";
    customerId = world.customers().create(ctx, c).id;
    products::Item item;
    item.code = "P-CIM50";
    item.name = "Cimento 50 kg";
    item.price = 6500;
    item.taxRateId = "iva14";
    item.stock = 1000;
    itemId = world.items().create(ctx, item).id;
  }
};

std::string part(const std::string& name, const std::string& value) {
  return "--bench\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
}

// The fields the editor's form posts for a 30-line FT, line 15's quantity `qty`; `shown` as the
// page holds it after the previous answer.
std::string editorBody(const Session& s, int qty, const std::string& shown) {
  std::string b;
  for (const auto& [k, v] : Fields{{"customerId", s.customerId}, {"openedCustomerId", s.customerId},
                                   {"relatedTo", ""}, {"corrects", ""}, {"customerTerms", "30"},
                                   {"suggestionsFor", s.customerId}, {"chave", "k-bench"}, {"type", "FT"},
                                   {"series", ""}, {"seriesFor", "FT|2026"}, {"issueDate", "2026-03-05"},
                                   {"dueDate", "2026-04-04"}, {"currency", "AOA"}, {"exchangeRate", "1"},
                                   {"globalDiscountPct", "0"}, {"withholdingRate", "0"}, {"withholdingType", "II"},
                                   {"vatWithholdingPct", "0"}, {"notes", ""}})
    b += part(k, v);
  if (!shown.empty()) b += part("shown", shown);
  for (int i = 0; i < 30; ++i) {
    const std::string id = "0000000" + std::to_string(10 + i) + "-aaaa-4bbb-8ccc-dddddddddddd";
    const std::string p = "l." + id + ".";
    const bool item = i % 2 == 0;
    b += part("line", id);
    b += part(p + "itemId", item ? s.itemId : "");
    b += part(p + "code", "");
    b += part(p + "kind", item ? "P" : "");
    b += part(p + "extraTaxes", "");
    b += part(p + "description", item ? "Cimento 50 kg" : "Artigo " + std::to_string(i + 1));
    b += part(p + "quantity", i == 14 ? std::to_string(qty) : "1");
    b += part(p + "unit", "Un");
    b += part(p + "unitPrice", std::to_string(1000 + i * 37.5));
    b += part(p + "discountPct", "0");
    b += part(p + "taxRate", "14");
    b += part(p + "exemptionCode", "");
  }
  return b + "--bench--\r\n";
}

// The value of the answer's hidden "shown" field, as the page keeps it; empty when none.
std::string shownOf(const std::string& body) {
  const auto at = body.find("id=\"ed-shown\"");
  if (at == std::string::npos) return {};
  const auto v = body.find("value=\"", at);
  if (v == std::string::npos) return {};
  const auto end = body.find('"', v + 7);
  return body.substr(v + 7, end - v - 7);
}

// The handler's own part (its Server-Timing), without the session and the body's parsing.
double handlerMs(const web::Response& r) {
  const std::string t = r.headerValue("Server-Timing");
  const auto at = t.find("dur=");
  return at == std::string::npos ? 0 : std::atof(t.c_str() + at + 4);
}

void BM_EditorRoundTrip30Lines(benchmark::State& state) {
  static Session s;
  // The page as first drawn: what a full answer leaves it showing.
  std::string shown = shownOf(s.send("POST", "/documentos/editor/previa", {}, editorBody(s, 1, "")).body);
  int qty = 1;
  std::size_t bytes = 0;
  std::size_t wire = 0;
  double handler = 0;
  for (auto _ : state) {
    state.PauseTiming();
    qty = qty % 9 + 1;
    const std::string body = editorBody(s, qty, shown);
    state.ResumeTiming();
    auto resp = s.send("POST", "/documentos/editor/previa", {}, body);
    state.PauseTiming();
    if (resp.status != 200) state.SkipWithError("refused");
    bytes += resp.body.size();
    wire += s.wire;
    handler += handlerMs(resp);
    if (auto next = shownOf(resp.body); !next.empty()) shown = std::move(next);
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["bytes"] = benchmark::Counter(static_cast<double>(bytes) / n);
  state.counters["wire_bytes"] = benchmark::Counter(static_cast<double>(wire) / n);
  state.counters["handler_ms"] = benchmark::Counter(handler / n);
}

// The same document drawn whole, as a fresh page or a page that lost its state gets it.
void BM_EditorFullAnswer30Lines(benchmark::State& state) {
  static Session s;
  int qty = 1;
  std::size_t bytes = 0;
  std::size_t wire = 0;
  double handler = 0;
  for (auto _ : state) {
    state.PauseTiming();
    qty = qty % 9 + 1;
    const std::string body = editorBody(s, qty, "");
    state.ResumeTiming();
    auto resp = s.send("POST", "/documentos/editor/previa", {}, body);
    state.PauseTiming();
    bytes += resp.body.size();
    wire += s.wire;
    handler += handlerMs(resp);
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["bytes"] = benchmark::Counter(static_cast<double>(bytes) / n);
  state.counters["wire_bytes"] = benchmark::Counter(static_cast<double>(wire) / n);
  state.counters["handler_ms"] = benchmark::Counter(handler / n);
}

}  // namespace

BENCHMARK(BM_EditorRoundTrip30Lines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorFullAnswer30Lines)->Unit(benchmark::kMillisecond);
