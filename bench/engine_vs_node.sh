#!/usr/bin/env bash
# The totals engine against its peer in Node.js (V8), in one run: the same 20-line invoice,
# documents per second on each side, the ratio, and whether both computed the same total. Two
# pairs: "fresh" builds a new result per document from the full line records (computeTotals; a
# new object in the peer), "reused" writes into one kept result (computeTotalsInto; the peer
# reuses its result object, arrays and rows the same way). Each is read two ways: by CPU time
# (Google Benchmark's CPU time of the C++ thread; the Node process's CPU time, its helper threads
# included), which holds steady when other work shares the machine, and by the wall clock, which
# is what an idle machine shows.
#   bench/engine_vs_node.sh [build dir] [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
secs=${2:-3}
cpp=$("$build/bench/bench_engine" --benchmark_filter='BM_ComputeTotals20Lines(Reused)?$' --benchmark_min_time="$secs" \
      --benchmark_format=json 2>/dev/null)
fresh=$(node bench/engine_peer.mjs "$secs" fresh)
reused=$(node bench/engine_peer.mjs "$secs" reused)
python3 - "$cpp" "$fresh" "$reused" <<'PY'
import json, sys
cpp = {b["name"]: b for b in json.loads(sys.argv[1])["benchmarks"]}
for label, name, js in (("fresh result", "BM_ComputeTotals20Lines", json.loads(sys.argv[2])),
                        ("reused result", "BM_ComputeTotals20LinesReused", json.loads(sys.argv[3]))):
    b = cpp[name]
    scale = {"ns": 1e9, "us": 1e6, "ms": 1e3, "s": 1}[b["time_unit"]]
    c, n = scale / b["cpu_time"], js["documentsPerCpuSecond"]
    cw, nw = scale / b["real_time"], js["documentsPerSecond"]
    print(f"totals engine, 20-line invoice, {label}, per CPU second: C++ {c:,.0f} documents/s, "
          f"Node.js {n:,.0f} documents/s, ratio {c / n:.1f}x")
    print(f"  by the wall clock: C++ {cw:,.0f} documents/s, Node.js {nw:,.0f} documents/s, ratio {cw / nw:.1f}x")
    same = abs(b["total"] - js["total"]) < 1e-9
    print("  same total on both sides:", "yes" if same else f"NO ({b['total']} vs {js['total']})")
PY
