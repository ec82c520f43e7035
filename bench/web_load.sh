#!/usr/bin/env bash
# Requests per second of nimbora-web on loopback: a small asset and a rendered page.
# The server is pinned to one core (taskset) and wrk to the other.
#   bench/web_load.sh [build dir] [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
secs=${2:-5}
command -v wrk >/dev/null || { echo "wrk is missing: run scripts/setup" >&2; exit 1; }
data=$(mktemp -d)
port=$((20000 + RANDOM % 20000))
NIMBORA_DEMO_DELAY_MS=0 taskset -c 0 "$build/nimbora-web" --port "$port" --data-dir "$data" --quiet >/dev/null &
pid=$!
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null; rm -rf "$data"' EXIT
for _ in $(seq 50); do curl -fs "http://127.0.0.1:$port/robots.txt" >/dev/null && break; sleep 0.1; done

run() {
  local label=$1 path=$2
  local rps
  rps=$(taskset -c 1 wrk -t1 -c32 -d"${secs}s" -H 'Accept-Encoding: br' "http://127.0.0.1:$port$path" |
        awk '/Requests\/sec/ {print $2}')
  printf '%-28s %10s requests/s  (server on one core, %ss, 32 connections)\n' "$label $path" "$rps" "$secs"
}
run "small asset" /robots.txt
run "rendered page" /download
run "sign-in page" /login
