#!/usr/bin/env bash
# The park airport as three processes in a private demonstration setting (scripts/demo-setting): the stand-in
# simulator with its user aircraft parked at a stand of LSZH, the real program and the stand-in feed with an
# arrival that taxis to stand E5. The program must choose LSZH as its park airport and park static aircraft
# on its stands (on the ground, each on a stand of its own, with the stand's heading), park the arrival at
# E5, and after its window is closed its learned file of LSZH must hold what it learned of the arrival.
# Usage: parking_e2e.sh <program> <simulator> <send_close> <parking_check> <build folder> <source folder>
#                       <traffic description>
set -euo pipefail

program=$(realpath "$1")
simulator=$(realpath "$2")
send_close=$(realpath "$3")
check=$(realpath "$4")
build=$(realpath "$5")
source=$(realpath "$6")
description=$(realpath "$7")

if [ "${VLMR_E2E_INSIDE:-}" != 1 ]; then
  for tool in xvfb-run xdotool; do
    if ! command -v "$tool" >/dev/null; then
      echo "e2e.parking skipped: $tool is missing (scripts/setup-deps installs it)"
      exit 77
    fi
  done
  VLMR_E2E_INSIDE=1 exec xvfb-run -a -s "-screen 0 1400x700x24" "$0" "$@"
fi
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(dirname "$(realpath "$0")")/lsan.supp"

work=$(mktemp -d)
program_pid=
simulator_pid=
feed_pid=
cleanup() {
  for pid in $program_pid $feed_pid $simulator_pid; do
    kill -TERM "$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  if [ "${VLMR_E2E_KEEP:-}" = 1 ]; then echo "kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

setting="$work/demo"
"$source/scripts/demo-setting" "$setting" "$build" "$description"
# The engine's detail lines, for a look at a failure; the program adds every other setting at its default.
mkdir -p "$setting/config/Velmora_P3D"
printf '<?xml version="1.0"?>\n<parameters>\n\t<parameter name="LOG" value="true" />\n</parameters>\n' \
  >"$setting/config/Velmora_P3D/parameters.xml"
mkdir -p "$work/runtime"
chmod 700 "$work/runtime"
export XDG_CONFIG_HOME="$setting/config" VLMR_DOWNLOAD_SITE="$setting/work/site" XDG_RUNTIME_DIR="$work/runtime"
log="$setting/work/Log.txt"
state="$setting/state.json"
airport="$setting/work/site/P3D/archive/stock/LSZH.xml"
learned="$setting/work/airports/learned/stock/LSZH.xml"

fail() {
  echo "FAILED: $*"
  for file in "$log" "$setting/simulator.log" "$setting/feed.log"; do
    [ -f "$file" ] && sed "s|^|  $(basename "$file"): |" "$file"
  done
  exit 1
}

mapfile -t simulator_options <"$setting/simulator-options"
"$simulator" "${simulator_options[@]}" --no-map --state "$state" 2>"$setting/simulator.log" &
simulator_pid=$!
for _ in $(seq 100); do
  grep -q " listens at " "$setting/simulator.log" && break
  sleep 0.1
done
grep -q " listens at " "$setting/simulator.log" || fail "the simulator did not start"

(cd "$setting/work" && exec "$program") &
program_pid=$!
for _ in $(seq 300); do
  grep -qx "Waiting for Prepar3Dv5 ..." "$log" 2>/dev/null && break
  grep -q "^Error " "$log" 2>/dev/null && fail "the start-up stopped with an error"
  kill -0 "$program_pid" 2>/dev/null || fail "the program ended during its start-up"
  sleep 0.1
done
grep -qx "Waiting for Prepar3Dv5 ..." "$log" || fail "the program does not wait for the simulator"

"$build/tools/feed/velmora_feed" --max-seconds 400 --log "$setting/feed.log" "$setting/traffic.txt" &
feed_pid=$!

# Static aircraft on their stands and the arrival at E5, within 4 minutes.
ready=
for n in $(seq 480); do
  set +e
  progress=$("$check" --state "$state" --airport "$airport" --arrival SWR455 --stand E5)
  rc=$?
  set -e
  case "$rc" in
    # Parked, in the engine's words too: it arrived at its stand and learned it.
    0) grep -q "^E5      : SWR455   arrived at stand$" "$log" && { ready=1; break; } ;;
    3) [ $((n % 40)) -eq 0 ] && echo "$progress" ;;
    *) echo "$progress"; fail "the parking check failed" ;;
  esac
  kill -0 "$program_pid" 2>/dev/null || fail "the program ended during the scenario"
  sleep 0.5
done
[ -n "$ready" ] || { echo "$progress"; fail "the parking was not complete within 4 minutes"; }
echo "$progress"
grep -q "^The park airport is LSZH (ZRH)$" "$log" || fail "LSZH was not the park airport"

window=$(xdotool search --name "^Velmora_P3D$" 2>/dev/null | head -1 || true)
if [ -n "$window" ]; then "$send_close" "$window"; else kill -TERM "$program_pid"; fi
for _ in $(seq 300); do
  kill -0 "$program_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$program_pid" 2>/dev/null && fail "the program did not end within 30 s of the close"
set +e
wait "$program_pid"
program_rc=$?
set -e
program_pid=
[ "$program_rc" -eq 0 ] || fail "the program ended with $program_rc"

"$check" --learned "$learned" --registration HB-JLA --callsign SWR455 || fail "the arrival was not learned"
echo "passed"
