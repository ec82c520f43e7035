// Fills a nimbora-web data folder for bench/hub_load.sh: the demo store as nimbora-web makes it,
// then the demo company (Kianda) topped up to COUNT documents (100 000 unless given).
//   bench_seed_hub DATA_DIR [COUNT]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/seed_documents.hpp"
#include "client/app/app.hpp"

int main(int argc, char** argv) {
  using namespace nimbora;
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "uso: bench_seed_hub PASTA [DOCUMENTOS]\n");
    return 2;
  }
  const long long want = argc == 3 ? std::atoll(argv[2]) : 100000;
  const std::string tenant = "t-kianda";
  try {
    app::App app({.dataDir = argv[1]});
    if (!app.demo()) throw std::runtime_error("a pasta não está em modo de demonstração");
    // The company's generated data set first, so nimbora-web's first read adds nothing.
    app.demo()->ensureCompanyData(tenant, app.clock().now());
    auto count = [&] {
      long long n = 0;
      app.store().read([&](store::Db& db) {
        db << "SELECT count(*) FROM documents WHERE tenant_id = :t", soci::use(tenant), soci::into(n);
      });
      return n;
    };
    const long long have = count();
    if (have < want) {
      app.store().write([&](store::Db& db) {
        // The generated set numbers in the same series.
        long long last = 0;
        soci::indicator ind = soci::i_ok;
        db << "SELECT max(number) FROM documents WHERE tenant_id = :t AND year = 2026", soci::use(tenant),
            soci::into(last, ind);
        bench::seedDocuments(db, tenant, static_cast<int>(want - have), 5000, "doc-", ind == soci::i_ok ? last : 0);
      });
    }
    std::printf("%s: %lld documentos\n", tenant.c_str(), count());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_seed_hub: %s\n", e.what());
    return 1;
  }
  return 0;
}
