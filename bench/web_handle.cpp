// Cost of one request inside App::handle (no socket): a small asset and a rendered page, with
// and without an existing profile cookie. bench/web_load.sh measures the whole server.
#include <benchmark/benchmark.h>

#include "client/app/app.hpp"
#include "client/web/security.hpp"
#include "tests/support/world.hpp"

namespace {

nimbora::app::App& app() {
  static nimbora::test::World world({.wholeApp = true});
  return world.app();
}

void run(benchmark::State& state, const char* target, bool withCookie) {
  auto& a = app();
  const std::string profile = nimbora::web::Security::newProfileId();
  size_t bytes = 0;
  for (auto _ : state) {
    nimbora::web::Request req;
    nimbora::web::setTarget(req, target);
    req.headers.emplace("Accept-Encoding", "gzip, br");
    if (withCookie) req.cookies["nimbora_perfil"] = profile;
    auto resp = a.handle(req);
    bytes += resp.body.size();
    benchmark::DoNotOptimize(resp);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BM_SmallAsset(benchmark::State& s) { run(s, "/robots.txt", true); }
void BM_RenderedPage(benchmark::State& s) { run(s, "/download", true); }
void BM_RenderedPageNewProfile(benchmark::State& s) { run(s, "/download", false); }

}  // namespace

BENCHMARK(BM_SmallAsset);
BENCHMARK(BM_RenderedPage);
BENCHMARK(BM_RenderedPageNewProfile);
