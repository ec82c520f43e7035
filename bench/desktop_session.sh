# Sourced by the desktop benches: a private folder ($work, removed on exit) standing for the
# user's home and runtime folders, and a private Xvfb display exported as DISPLAY. The caller
# then starts its measurement under its own D-Bus session (dbus-run-session).
work=$(mktemp -d /tmp/nimbora-bench.XXXXXX)
export work
mkdir -p "$work/home" "$work/run" && chmod 700 "$work/run"
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CACHE_HOME=$work/home/.cache \
  XDG_RUNTIME_DIR=$work/run NO_AT_BRIDGE=1
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS NIMBORA_HOST_SCRIPT NIMBORA_OPENER_LOG
xvfb=""
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=:$(head -n1 "$work/display")
