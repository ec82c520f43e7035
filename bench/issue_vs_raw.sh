#!/usr/bin/env bash
# Issuing an FR through the documents service against its peer, the same rows written as plain
# prepared SQLite statements (same file, WAL, synchronous FULL), in one run: documents per second
# on each side and the share, by the clock and by the processor time each document costs (on a
# disk whose sync takes milliseconds both sides wait for it alike, and the clock shows little
# else). Several repetitions, interleaved; the medians are compared.
#   bench/issue_vs_raw.sh [build dir] [repetitions]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
reps=${2:-3}
out=$("$build/bench/bench_documents_issue" --benchmark_filter='BM_RawIssueInserts|BM_IssueInvoiceReceipt' \
      --benchmark_repetitions="$reps" --benchmark_enable_random_interleaving=true \
      --benchmark_format=json 2>/dev/null)
python3 - "$out" <<'PY'
import json, statistics, sys
runs = [b for b in json.loads(sys.argv[1])["benchmarks"] if b.get("run_type") == "iteration"]
def median(name):
    return statistics.median(b["items_per_second"] for b in runs if b["run_name"].startswith(name))
def cpu(name):  # processor seconds per document
    unit = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    return statistics.median(b["cpu_time"] * unit[b["time_unit"]] for b in runs if b["run_name"].startswith(name))
issue, raw = median("BM_IssueInvoiceReceipt"), median("BM_RawIssueInserts")
issue_cpu, raw_cpu = cpu("BM_IssueInvoiceReceipt"), cpu("BM_RawIssueInserts")
statements = max(b.get("instrucoes", 0) for b in runs if b["run_name"].startswith("BM_IssueInvoiceReceipt"))
print(f"issuing FR: {issue:,.0f}/s, raw inserts: {raw:,.0f}/s, {100 * issue / raw:.0f} % (by the clock)")
print(f"issuing FR: {1 / issue_cpu:,.0f}/s, raw inserts: {1 / raw_cpu:,.0f}/s, {100 * raw_cpu / issue_cpu:.0f} %"
      f" (by processor time: {issue_cpu * 1e6:,.0f} µs against {raw_cpu * 1e6:,.0f} µs a document)")
print(f"{statements:.0f} statements per issue")
PY
