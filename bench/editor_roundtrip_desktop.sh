#!/usr/bin/env bash
# The editor's round trip in the desktop host (WebKitGTK, the application's own scheme): runs
# build/host/nimbora under its own Xvfb and private D-Bus session with
# bench/editor_roundtrip_page.js as the first page's diagnostic script, which signs in, draws the
# editor with 30 lines and times 60 quantity changes. Prints figures; it is not a pass/fail test.
#
#   bench/editor_roundtrip_desktop.sh      NIMBORA_BUILD_DIR selects the build folder (build/)
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
build=${NIMBORA_BUILD_DIR:-$repo/build}
[[ $build = /* ]] || build=$repo/$build
bin=$build/host/nimbora

inside() {
  local log=$work/host.log pid
  : >"$log"
  # Without the demo store's simulated latency, as the browser suites run the server.
  NIMBORA_DEMO_DELAY_MS=0 NIMBORA_HOST_LOG=$log NIMBORA_HOST_SCRIPT=$work/page.js "$bin" >/dev/null 2>"$work/host.err" &
  pid=$!
  local deadline=$(( SECONDS + 180 ))
  until grep -q ' script-\(result\|error\) ' "$log" 2>/dev/null; do
    if (( SECONDS > deadline )) || ! kill -0 "$pid" 2>/dev/null; then
      echo "editor_roundtrip_desktop: no figures from the page (see $work/host.err)"
      kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
      return 1
    fi
    sleep 0.5
  done
  kill -TERM "$pid"; wait "$pid" 2>/dev/null
  grep -m1 ' script-error ' "$log" && return 1
  grep -m1 ' script-result ' "$log" | sed 's/^.* script-result //' | node -e '
    const r = JSON.parse(require("fs").readFileSync(0, "utf8"));
    const f = (v) => String(v.toFixed ? v.toFixed(1) : v).padStart(6);
    console.log(`editor round trip, 30 lines, ${r.keystrokes} changes every 120 ms, ${r.engine}`);
    console.log(`  keystroke → painted   median ${f(r.median)} ms   p95 ${f(r.p95)} ms   max ${f(r.max)} ms`);
    console.log(`  answers painted       ${r.answers} (${r.keystrokes} changes)`);
    console.log(`  per answer (median):  request ${f(r.request)} ms (server ${r.server} ms)   swap ${f(r.swap)} ms   layout ${f(r.layout)} ms   to paint ${f(r.toPaint)} ms`);
    console.log(`  keystroke → sent (median): ${f(r.sent)} ms`);
    console.log(`  answer size (median): ${r.bytes} bytes`);
    console.log(`  without the editor (median): a frame with no change ${f(r.idleFrame)} ms, after one text change ${f(r.textFrame)} ms, a small GET ${f(r.smallGet)} ms`);'
}

if [ "${1:-}" = "--inside" ]; then
  inside
  exit $?
fi

[ -x "$bin" ] || { echo "editor_roundtrip_desktop: $bin is missing (build the target nimbora)"; exit 1; }
. "$here/desktop_session.sh"
# The page script: the shared timing, then the run.
cat "$here/editor_timing.js" "$here/editor_roundtrip_page.js" >"$work/page.js"

echo "== $bin, $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
dbus-run-session -- "$0" --inside
