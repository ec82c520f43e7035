#!/usr/bin/env bash
# nimbora-web among slow and idle clients, on loopback. 500 connections send half a request and
# 500 send nothing; whichever the server closes is opened again. Meanwhile 100 GET /login, each on
# a fresh connection, are timed one after another (max, p50, p99). Then wrk figures for the sign-in
# page and for a signed-in page (the demo account's documents).
#   bench/web_slow_clients.sh [build dir or nimbora-web binary] [wrk seconds]
# SLOW (500), REQUESTS (100) and BUDGET (seconds for the timed requests, 300) tune the first part.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build}
[ -d "$bin" ] && bin="$bin/nimbora-web"
secs=${2:-5}
for tool in wrk curl python3; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/setup" >&2; exit 1; }
done
# A thousand sockets on each side.
ulimit -n "$(ulimit -Hn)"

data=$(mktemp -d)
port=$((20000 + RANDOM % 20000))
NIMBORA_DEMO_DELAY_MS=0 taskset -c 0 "$bin" --port "$port" --data-dir "$data" --quiet >/dev/null &
pid=$!
jar="$data/cookies.txt"
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null; rm -rf "$data"' EXIT
for _ in $(seq 50); do curl -fs "http://127.0.0.1:$port/robots.txt" >/dev/null && break; sleep 0.1; done

echo "== ${SLOW:-500} half-sent + ${SLOW:-500} idle connections, ${REQUESTS:-100} GET /login one after another"
taskset -c 1 python3 - "$port" "$pid" "${SLOW:-500}" "${REQUESTS:-100}" "${BUDGET:-300}" <<'EOF'
import math, selectors, socket, sys, threading, time

port, server_pid, slow, requests, budget = (int(a) for a in sys.argv[1:6])

# The slow clients come from other loopback addresses, 25 to an address (127.0.0.2 ...), as from
# many machines; the timed requests come from 127.0.0.1.
def source(i):
    return "127.0.0.%d" % (2 + i // 25)

stop = threading.Event()
reopened = 0
failed_opens = 0

def slow_clients():
    global reopened, failed_opens
    sel = selectors.DefaultSelector()

    def open_one(kind, i):
        global failed_opens
        s = socket.socket()
        s.settimeout(2)
        try:
            s.bind((source(i), 0))
            s.connect(("127.0.0.1", port))
            if kind == "half":
                s.sendall(b"GET /login HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/html\r\n")
        except OSError:
            failed_opens += 1
            s.close()
            return
        s.setblocking(False)
        sel.register(s, selectors.EVENT_READ, (kind, i))

    for i in range(slow):
        open_one("half", i)
        open_one("idle", slow + i)
    ready.set()
    while not stop.is_set():
        for key, _ in sel.select(timeout=0.2):
            # Readable: the server answered or closed it. Either way it goes and another comes.
            s = key.fileobj
            try:
                data = s.recv(65536)
            except OSError:
                data = b""
            if data:
                continue
            sel.unregister(s)
            s.close()
            reopened += 1
            open_one(*key.data)
    for key in list(sel.get_map().values()):
        key.fileobj.close()

def get_login():
    start = time.monotonic()
    with socket.create_connection(("127.0.0.1", port), timeout=60) as s:
        s.sendall(b"GET /login HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")
        answer = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            answer += chunk
    if not answer.startswith(b"HTTP/1.1 200"):
        raise OSError("answer: %r" % answer[:40])
    return (time.monotonic() - start) * 1000

def threads_of(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("Threads:"):
                return int(line.split()[1])

ready = threading.Event()
t = threading.Thread(target=slow_clients)
t.start()
ready.wait()
opened = time.monotonic()
latencies, errors = [], 0
deadline = time.monotonic() + budget
while len(latencies) + errors < requests and time.monotonic() < deadline:
    try:
        latencies.append(get_login())
    except OSError:
        errors += 1
threads = threads_of(server_pid)
stop.set()
t.join()

def pct(q):
    s = sorted(latencies)
    return s[min(len(s) - 1, max(0, math.ceil(q * len(s)) - 1))]

print("server threads while serving them: %d; slow connections reopened after the server closed them: %d;"
      " failed to open: %d" % (threads, reopened, failed_opens))
if latencies:
    print("GET /login: %d answered, %d failed, in %.1f s: max %.1f ms, p50 %.1f ms, p99 %.1f ms"
          % (len(latencies), errors, time.monotonic() - opened, max(latencies), pct(0.50), pct(0.99)))
else:
    print("GET /login: none answered (%d failed) in %.0f s" % (errors, time.monotonic() - opened))
EOF

# A server still busy with what the slow clients left behind would spoil the figures below.
start=$SECONDS
until curl -fs -m 1 -o /dev/null "http://127.0.0.1:$port/robots.txt"; do
  [ $((SECONDS - start)) -lt 600 ] || { echo "the server did not recover in 600 s" >&2; exit 1; }
done
echo "answering again within 1 s, $((SECONDS - start)) s after the slow clients left"

# Sign in with the demo account and pick its first company, as a browser would.
csrf() { grep -o 'name="csrf-token" content="[0-9a-f]*"' | sed 's/.*content="//; s/"$//'; }
base="http://127.0.0.1:$port"
token=$(curl -fs -c "$jar" -b "$jar" "$base/login" | csrf)
curl -fs -o /dev/null -c "$jar" -b "$jar" --data "_csrf=$token&email=demo%40nimbora.example&password=demo" "$base/login"
page=$(curl -fs -c "$jar" -b "$jar" "$base/empresas")
tenant=$(grep -o 'name="tenantId" value="[^"]*"' <<<"$page" | head -1 | sed 's/.*value="//; s/"$//')
token=$(csrf <<<"$page")
curl -fs -o /dev/null -c "$jar" -b "$jar" --data "_csrf=$token&tenantId=$tenant" "$base/empresas/selecionar"
cookie=$(awk '$6 == "nimbora_perfil" {print $6 "=" $7}' "$jar")
status=$(curl -s -o /dev/null -w '%{http_code}' -b "$jar" "$base/documentos")
[ "$status" = 200 ] || { echo "signing in failed: /documentos answered $status" >&2; exit 1; }

echo "== wrk: server on one core, wrk on the other, 32 connections, ${secs}s"
run() {
  local label=$1 path=$2
  shift 2
  taskset -c 1 wrk -t1 -c32 -d"${secs}s" --latency -H 'Accept-Encoding: br' "$@" "$base$path" |
    awk -v label="$label $path" '
      /Requests\/sec/ {rps = $2}
      $1 == "50%" {p50 = $2}
      $1 == "99%" {p99 = $2}
      /Non-2xx/ {bad = $NF}
      /Socket errors/ {errors = $0; sub(/^ *Socket errors: */, "", errors)}
      END {
        printf "%-30s %10s requests/s  p50 %s  p99 %s%s%s\n", label, rps, p50, p99,
               bad ? "  non-2xx: " bad : "", errors ? "  errors: " errors : ""
      }'
}
run "sign-in page" /login
run "signed in, documents" /documentos -H "Cookie: $cookie"
