#!/usr/bin/env bash
# The signed-in documents hub (/documentos) of a company with 100 000 documents, served whole by
# nimbora-web on loopback: latency one request at a time (mean, p50, p99) and requests per second
# with 8 connections. The server is pinned to one core (taskset) and wrk to the other.
#   bench/hub_load.sh [build dir] [seconds]
# DOCS (100000) sets the company's documents; DATA names a data folder to keep and reuse between
# runs (seeding takes a while); without it a fresh one is seeded and removed afterwards.
# NIMBORA_WEB names another nimbora-web to measure on the same data (another branch's build).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
secs=${2:-10}
for tool in wrk curl; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/setup" >&2; exit 1; }
done
[ -x "$build/bench/bench_seed_hub" ] || { echo "build bench_seed_hub first: cmake --build $build --target bench_seed_hub" >&2; exit 1; }

keep=${DATA:-}
data=${DATA:-$(mktemp -d)}
pid=
cleanup() {
  [ -n "$pid" ] && { kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true; }
  [ -z "$keep" ] && rm -rf "$data"
  rm -f "$jar"
}
jar=$(mktemp)
trap cleanup EXIT

# The demo store as nimbora-web makes it, with the demo company topped up to DOCS documents.
"$build/bench/bench_seed_hub" "$data" "${DOCS:-100000}"

port=$((20000 + RANDOM % 20000))
NIMBORA_DEMO_DELAY_MS=0 taskset -c 0 "${NIMBORA_WEB:-$build/nimbora-web}" --port "$port" --data-dir "$data" --quiet >/dev/null &
pid=$!
base="http://127.0.0.1:$port"
# A newer build migrates an older data folder first.
for _ in $(seq 600); do curl -fs "$base/robots.txt" >/dev/null && break; sleep 0.2; done

# Signing in as the demo user: the form's token, the password, then the company.
token() { curl -fsS -c "$jar" -b "$jar" "$base$1" | grep -o 'name="_csrf" value="[^"]*"' | head -1 | sed 's/.*value="//; s/"$//'; }
post() { curl -fsS -o /dev/null -c "$jar" -b "$jar" "$@"; }
post --data-urlencode "_csrf=$(token /login)" --data-urlencode "email=demo@nimbora.example" \
     --data-urlencode "password=demo" "$base/login"
post --data-urlencode "_csrf=$(token /empresas)" --data-urlencode "tenantId=t-kianda" "$base/empresas/selecionar"
cookie=$(awk '$6 == "nimbora_perfil" {print $7}' "$jar")
page=$(curl -fsS -H "Cookie: nimbora_perfil=$cookie" "$base/documentos")
grep -q 'id="documentos-lista"' <<<"$page" || { echo "the hub did not answer signed in" >&2; exit 1; }
brotli=$(curl -fsS -H 'Accept-Encoding: br' -H "Cookie: nimbora_perfil=$cookie" "$base/documentos" | wc -c)
echo "GET /documentos: ${#page} bytes of HTML, $brotli bytes in Brotli"

# The server's CPU time (user + system, in clock ticks) so far: per request it is the figure a
# busy shared machine disturbs least.
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)
hub() {
  local before out
  before=$(ticks)
  out=$(taskset -c 1 wrk -t1 -c"$1" -d"${secs}s" --latency -H 'Accept-Encoding: gzip, deflate, br' \
    -H "Cookie: nimbora_perfil=$cookie" "$base/documentos")
  printf '%s\nCPU %s\n' "$out" "$(( $(ticks) - before ))"
}
# Warm the store's pages and the allocator before timing.
taskset -c 1 wrk -t1 -c1 -d2s -H 'Accept-Encoding: br' -H "Cookie: nimbora_perfil=$cookie" "$base/documentos" >/dev/null

summary='
  function ms(v) { if (v ~ /us$/) return v / 1000; if (v ~ /ms$/) return v + 0; if (v ~ /s$/) return v * 1000; return v }
  /Latency  / { mean = ms($2) }
  / 50%/ { p50 = ms($2) }
  / 99%/ { p99 = ms($2) }
  /requests in/ { n = $1 }
  /Requests\/sec/ { rps = $2 }
  /Non-2xx/ { bad = $NF }
  /^CPU/ { cpu = $2 * 1000 / hz / n }'
hub 1 | awk -v secs="$secs" -v hz="$hz" "$summary"'
  END { printf "sequential (1 connection, %ss): mean %.2f ms, p50 %.2f ms, p99 %.2f ms (%s requests/s, server CPU %.2f ms a request)%s\n",
               secs, mean, p50, p99, rps, cpu, bad ? " — " bad " answers not 2xx!" : "" }'
hub 8 | awk -v secs="$secs" -v hz="$hz" "$summary"'
  END { printf "8 connections (%ss): %s requests/s (p50 %.2f ms, server CPU %.2f ms a request)%s\n",
               secs, rps, p50, cpu, bad ? " — " bad " answers not 2xx!" : "" }'
