#!/usr/bin/env bash
# Start-up benchmark of the desktop host: time from launching `nimbora` to the login page
# painted, and resident memory of the host and its web processes once it shows; then, in
# separate starts, the demo user signs in and the same memory figures are read on the
# dashboard. Runs under its own Xvfb and private D-Bus session; the first run starts from an
# empty data folder (cold), the others reuse it (warm). Prints figures; it is not a pass/fail
# test.
#
#   bench/desktop_startup.sh [runs]      NIMBORA_BUILD_DIR selects the build folder (build/)
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
build=${NIMBORA_BUILD_DIR:-$repo/build}
[[ $build = /* ]] || build=$repo/$build
bin=$build/host/nimbora
runs=${1:-6}

now_us() { echo $(( $(date +%s%N) / 1000 )); }

# Every process below `pid`, recursively.
descendants() {
  local c
  for c in $(pgrep -P "$1"); do
    echo "$c"
    descendants "$c"
  done
}

kib() {  # pid field(VmRSS) -> KiB
  awk -v f="$2:" '$1 == f { print $2 }' "/proc/$1/status" 2>/dev/null
}
pss() { awk '$1 == "Pss:" { print $2 }' "/proc/$1/smaps_rollup" 2>/dev/null; }
# CPU time (user + system) of the host and its processes, in ms: the work start-up took,
# which a loaded machine stretches far less than the wall-clock figures.
tree_cpu_ms() {
  local p ticks=0 t
  for p in "$1" $(descendants "$1"); do
    t=$(awk '{ print $14 + $15 }' "/proc/$p/stat" 2>/dev/null)
    ticks=$(( ticks + ${t:-0} ))
  done
  echo $(( ticks * 1000 / $(getconf CLK_TCK) ))
}

# at(label): the time of the first host-log line with that event (and detail), in µs.
at() { awk -v e="$1" -v d="${2:-}" '$2 == e && (d == "" || $3 == d) { print $1; exit }' "$log"; }

one_run() {  # label results-file [dashboard]
  local log=$work/$1.log start pid p rss_total=0 pss_total=0 host_rss=0 detail="" dash=${3:-}
  : >"$log"
  start=$(now_us)
  if [ -n "$dash" ]; then
    NIMBORA_HOST_LOG=$log NIMBORA_HOST_SCRIPT=$work/signin.js "$bin" >/dev/null 2>"$work/$1.err" &
  else
    NIMBORA_HOST_LOG=$log "$bin" >/dev/null 2>"$work/$1.err" &
  fi
  pid=$!
  # Poll gently: the figures come from the host's own log, and a busy loop here would take CPU
  # from the program being measured.
  local deadline=$(( SECONDS + 60 )) want=' painted ' what="login page"
  if [ -n "$dash" ]; then want=' load-finished nimbora://app/ '; what=dashboard; fi
  until grep -q "$want" "$log" 2>/dev/null; do
    if (( SECONDS > deadline )) || ! kill -0 "$pid" 2>/dev/null; then
      echo "$1: the $what was not shown (see $work/$1.err)"
      kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
      return 1
    fi
    sleep 0.2
  done
  local cpu
  cpu=$(tree_cpu_ms "$pid")
  # Let the page settle before reading memory.
  if [ -n "$dash" ]; then sleep 2.5; else sleep 1.5; fi
  for p in "$pid" $(descendants "$pid"); do
    local r s name
    r=$(kib "$p" VmRSS); s=$(pss "$p"); name=$(cat "/proc/$p/comm" 2>/dev/null)
    [ -n "$r" ] || continue
    [ "$name" = bwrap ] && continue  # the sandbox launcher, a few hundred KiB
    [ "$p" = "$pid" ] && host_rss=$r
    rss_total=$(( rss_total + r )); pss_total=$(( pss_total + ${s:-0} ))
    detail="$detail $name=$(( r / 1024 ))M"
  done
  local mem
  mem=$(printf 'host %4d MiB  tree RSS %4d MiB  PSS %4d MiB  [%s ]' \
    $(( host_rss / 1024 )) $(( rss_total / 1024 )) $(( pss_total / 1024 )) "$detail")
  local ms=$(( ($(at painted) - start) / 1000 ))
  if [ -n "$dash" ]; then
    ms=$(( ($(at load-finished nimbora://app/) - start) / 1000 ))
    printf '%-6s dashboard  %5d ms after start (CPU %5d ms)  %s\n' "$1" "$ms" "$cpu" "$mem"
  else
    printf '%-6s first paint %5d ms (CPU %5d ms; client ready %4d, display %4d, window %4d, page loaded %4d)  %s\n' \
      "$1" "$ms" "$cpu" $(( ($(at client-ready) - start) / 1000 )) $(( ($(at display-ready) - start) / 1000 )) \
      $(( ($(at window) - start) / 1000 )) $(( ($(at load-finished) - start) / 1000 )) "$mem"
  fi
  echo "$ms $(( rss_total / 1024 )) $(( pss_total / 1024 )) $(( host_rss / 1024 )) $cpu" >>"$work/$2"
  kill -TERM "$pid"; wait "$pid" 2>/dev/null
  sleep 0.5
}

inside() {
  # A desktop session already runs the accessibility bus; start it here so the figures are the
  # program's own start-up, not the session's.
  gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus --method org.a11y.Bus.GetAddress \
    >/dev/null 2>&1
  one_run cold cold.txt || exit 1
  for i in $(seq 2 "$runs"); do one_run "warm$((i - 1))" warm.txt || exit 1; done
  # The demo user signs in from the login page (the host's diagnostic script) and the window
  # goes on to the dashboard; memory is read there.
  for i in $(seq 1 $(( runs < 3 ? runs : 3 ))); do one_run "dash$i" dash.txt dashboard || exit 1; done
}

if [ "${1:-}" = "--inside" ]; then
  runs=${2:-6}
  inside
  exit 0
fi

[ -x "$bin" ] || { echo "desktop_startup: $bin is missing (build the target nimbora)"; exit 1; }
. "$here/desktop_session.sh"
# Signs the demo user in with the page's own requests, takes the first company when asked to
# choose, then opens the dashboard.
cat >"$work/signin.js" <<'EOF'
const token = document.querySelector('meta[name="csrf-token"]').content;
const post = (path, fields) => fetch(path, {
  method: "POST",
  headers: { "X-CSRF-Token": token, "Content-Type": "application/x-www-form-urlencoded" },
  body: new URLSearchParams(fields),
});
const login = await post("/login", { email: "demo@nimbora.example", password: "demo" });
const chooser = await (await fetch("/empresas")).text();
const tenant = (chooser.match(/name="tenantId" value="([^"]+)"/) || [])[1];
if (tenant) await post("/empresas/selecionar", { tenantId: tenant });
setTimeout(() => { location.href = "/"; }, 0);
return { login: login.status, tenant: tenant || null };
EOF

echo "== nimbora start-up ($bin, $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg))"
dbus-run-session -- "$0" --inside "$runs" 2>/dev/null

summary() {  # file label
  [ -s "$work/$1" ] || return
  sort -n "$work/$1" | awk -v label="$2" '
    { t[NR] = $1; r += $2; p += $3; h += $4; c += $5 }
    END { printf "%-9s runs %d: %s median %d ms (min %d, max %d), CPU mean %d ms; memory mean: host RSS %d MiB, tree RSS %d MiB, PSS %d MiB\n",
          label, NR, label == "dashboard" ? "shown" : "first paint", t[int((NR + 1) / 2)], t[1], t[NR], c / NR, h / NR, r / NR, p / NR }'
}
summary cold.txt cold
summary warm.txt warm
summary dash.txt dashboard
echo "targets: first paint under 1000 ms; on the dashboard tree RSS under 300 MB, the host under 80 MB"
