#!/usr/bin/env bash
# The totals engine against its peer in Node.js (V8), in one run: the same 20-line invoice,
# documents per second on each side, the ratio, and whether both computed the same total.
# Both sides start each document from the full line records and build a fresh result. Each is
# read two ways: by CPU time (Google Benchmark's CPU time of the C++ thread; the Node process's
# CPU time, its helper threads included), which holds steady when other work shares the
# machine, and by the wall clock, which is what an idle machine shows.
#   bench/engine_vs_node.sh [build dir] [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
secs=${2:-3}
cpp=$("$build/bench/bench_engine" --benchmark_filter='BM_ComputeTotals20Lines$' --benchmark_min_time="$secs" \
      --benchmark_format=json 2>/dev/null)
js=$(node bench/engine_peer.mjs "$secs")
python3 - "$cpp" "$js" <<'PY'
import json, sys
cpp = json.loads(sys.argv[1])["benchmarks"][0]
js = json.loads(sys.argv[2])
scale = {"ns": 1e9, "us": 1e6, "ms": 1e3, "s": 1}[cpp["time_unit"]]
c, n = scale / cpp["cpu_time"], js["documentsPerCpuSecond"]
cw, nw = scale / cpp["real_time"], js["documentsPerSecond"]
print(f"totals engine, 20-line invoice, per CPU second: C++ {c:,.0f} documents/s, Node.js {n:,.0f} documents/s, ratio {c / n:.1f}x")
print(f"  by the wall clock: C++ {cw:,.0f} documents/s, Node.js {nw:,.0f} documents/s, ratio {cw / nw:.1f}x")
print("same total on both sides:", "yes" if abs(cpp["total"] - js["total"]) < 1e-9 else f"NO ({cpp['total']} vs {js['total']})")
PY
