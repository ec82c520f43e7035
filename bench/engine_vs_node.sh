#!/usr/bin/env bash
# The totals engine against its peer in Node.js (V8): the same 20-line invoice, documents per
# second on each side, the ratio, and whether both computed the same total. Two pairs: "fresh"
# builds a new result per document from the full line records (computeTotals; a new object in the
# peer), "reused" writes into one kept result (computeTotalsInto; the peer reuses its result
# object, arrays and rows the same way). Each is read two ways: by CPU time (Google Benchmark's
# CPU time of the C++ thread; the Node process's CPU time, its helper threads included), which
# holds steady when other work shares the machine, and by the wall clock, which is what an idle
# machine shows. The two sides take turns for a number of rounds and each figure is the median of
# its rounds, so that a burst of other work on a shared machine lands on both.
#   bench/engine_vs_node.sh [build dir] [seconds per side and round] [rounds]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
secs=${2:-1}
rounds=${3:-5}
runs=()
for _ in $(seq "$rounds"); do
  runs+=("$("$build/bench/bench_engine" --benchmark_filter='BM_ComputeTotals20Lines(Reused)?$' \
            --benchmark_min_time="$secs" --benchmark_format=json 2>/dev/null | tr -d '\n')")
  runs+=("$(node bench/engine_peer.mjs "$secs" fresh)")
  runs+=("$(node bench/engine_peer.mjs "$secs" reused)")
done
python3 - "${runs[@]}" <<'PY'
import json, statistics, sys
args = [json.loads(a) for a in sys.argv[1:]]
cpp = [{b["name"]: b for b in r["benchmarks"]} for r in args[0::3]]
peer = {"fresh": args[1::3], "reused": args[2::3]}
med = statistics.median
print(f"totals engine, 20-line invoice, median of {len(cpp)} rounds")
for label, name, mode in (("fresh result", "BM_ComputeTotals20Lines", "fresh"),
                          ("reused result", "BM_ComputeTotals20LinesReused", "reused")):
    scale = {"ns": 1e9, "us": 1e6, "ms": 1e3, "s": 1}
    c = med(scale[r[name]["time_unit"]] / r[name]["cpu_time"] for r in cpp)
    cw = med(scale[r[name]["time_unit"]] / r[name]["real_time"] for r in cpp)
    n = med(j["documentsPerCpuSecond"] for j in peer[mode])
    nw = med(j["documentsPerSecond"] for j in peer[mode])
    print(f"{label}, per CPU second: C++ {c:,.0f} documents/s, Node.js {n:,.0f} documents/s, ratio {c / n:.1f}x")
    print(f"  by the wall clock: C++ {cw:,.0f} documents/s, Node.js {nw:,.0f} documents/s, ratio {cw / nw:.1f}x")
    totals = {r[name]["total"] for r in cpp} | {j["total"] for j in peer[mode]}
    same = max(totals) - min(totals) < 1e-9
    print("  same total on both sides:", "yes" if same else f"NO ({sorted(totals)})")
PY
