#!/usr/bin/env bash
# The stand-in simulator's map window under a virtual display: it opens, the simulator goes on writing its
# state, a screenshot is kept in the build folder, and closing the window ends the simulator. Without a
# display, --map is refused.
# Usage: simulator_map_e2e.sh <simulator> <send_close> <folder for the screenshot>
set -euo pipefail

simulator=$(realpath "$1")
send_close=$(realpath "$2")
out=$(realpath "$3")

if [ "${VLMR_E2E_INSIDE:-}" != 1 ]; then
  for tool in xvfb-run xdotool; do
    if ! command -v "$tool" >/dev/null; then
      echo "e2e.simulator_map skipped: $tool is missing (scripts/setup-deps installs it)"
      exit 77
    fi
  done
  VLMR_E2E_INSIDE=1 exec xvfb-run -a -s "-screen 0 1000x900x24" "$0" "$@"
fi
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(dirname "$(realpath "$0")")/lsan.supp"

work=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid"; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*"; [ -f "$work/simulator.log" ] && sed 's/^/  log: /' "$work/simulator.log"; exit 1; }

set +e
DISPLAY= "$simulator" --map --socket "$work/refused.sock" 2>"$work/refused.log"
rc=$?
set -e
[ "$rc" -eq 1 ] || fail "--map without a display ended with $rc"
grep -q "no X display opens" "$work/refused.log" || fail "--map without a display: $(cat "$work/refused.log")"

"$simulator" --map --socket "$work/simulator.sock" --state "$work/state.json" 2>"$work/simulator.log" &
pid=$!
window=
for _ in $(seq 100); do
  window=$(xdotool search --name "^velmora_simulator: map$" 2>/dev/null | head -1 || true)
  [ -n "$window" ] && [ -f "$work/state.json" ] && break
  sleep 0.1
done
[ -n "$window" ] || fail "no map window appeared"
[ -f "$work/state.json" ] || fail "no state written while the map shows"
echo "map window $window is up"
if command -v import >/dev/null; then
  sleep 0.5
  import -window "$window" "$out/simulator_map.png" && echo "screenshot: $out/simulator_map.png"
fi

"$send_close" "$window"
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "closing the map window did not end the simulator"
set +e
wait "$pid"
rc=$?
set -e
pid=
[ "$rc" -eq 0 ] || fail "the simulator ended with $rc"
grep -q "the map window was closed" "$work/simulator.log" || fail "the close was not told"
echo "closed"
