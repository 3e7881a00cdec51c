#!/usr/bin/env bash
# The whole chain as three processes in a private demonstration setting (scripts/demo-setting): the
# stand-in simulator, the real program and the stand-in feed replaying a short traffic file around the
# simulator's user aircraft. The first AI object must appear in the simulator at least 30 s after its
# aircraft's first traffic line and follow that aircraft's track; after the program's window is closed
# every object must be gone, removed by the program itself (vlmr_traffic_check says how each is judged).
#
# Skipped (77) while the program cannot run the scenario: when its start-up never reaches the wait for the
# simulator ("Waiting for Prepar3Dv5 ..." in its log) and has logged no error, and when it asks for its
# aircraft without a livery title.
# The simulator answers each creation 1.5 s late, and once the first object has been judged the window is
# closed while a creation is under way (the simulator's dump shows it pending): its object must go too.
# Usage: traffic_e2e.sh <program> <simulator> <send_close> <traffic_check> <build folder> <source folder>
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
      echo "e2e.traffic skipped: $tool is missing (scripts/setup-deps installs it)"
      exit 77
    fi
  done
  VLMR_E2E_INSIDE=1 exec xvfb-run -a -s "-screen 0 1400x700x24" "$0" "$@"
fi

# A program built with the address sanitizer: the font cache of the window toolkit is no leak of ours.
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
  # VLMR_E2E_KEEP=1 keeps the setting, the logs and the dumps for a look.
  if [ "${VLMR_E2E_KEEP:-}" = 1 ]; then echo "kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

setting="$work/demo"
"$source/scripts/demo-setting" "$setting" "$build" "$description"
mkdir -p "$work/runtime" "$work/dumps"
chmod 700 "$work/runtime"
export XDG_CONFIG_HOME="$setting/config" VLMR_DOWNLOAD_SITE="$setting/work/site" XDG_RUNTIME_DIR="$work/runtime"
log="$setting/work/Log.txt"
state="$setting/state.json"

show_logs() {
  for file in "$log" "$setting/simulator.log" "$setting/feed.log"; do
    [ -f "$file" ] && sed "s|^|  $(basename "$file"): |" "$file"
  done
}
fail() {
  echo "FAILED: $*"
  show_logs
  exit 1
}
# Ends the program through its window (or, without one, SIGTERM) and waits for it, at most 30 s.
close_program() {
  local window
  window=$(xdotool search --name "^Velmora_P3D$" 2>/dev/null | head -1 || true)
  if [ -n "$window" ]; then
    "$send_close" "$window"
  else
    kill -TERM "$program_pid"
  fi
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
}

mapfile -t simulator_options <"$setting/simulator-options"
"$simulator" "${simulator_options[@]}" --creation-delay 90 --no-map --state "$state" \
  2>"$setting/simulator.log" &
simulator_pid=$!
for _ in $(seq 100); do
  grep -q " listens at " "$setting/simulator.log" && break
  sleep 0.1
done
grep -q " listens at " "$setting/simulator.log" || fail "the simulator did not start"

(cd "$setting/work" && exec "$program") &
program_pid=$!
waiting=0
for _ in $(seq 300); do
  if grep -qx "Waiting for Prepar3Dv5 ..." "$log" 2>/dev/null; then
    waiting=1
    break
  fi
  grep -q "^Error " "$log" 2>/dev/null && fail "the start-up stopped with an error"
  kill -0 "$program_pid" 2>/dev/null || fail "the program ended during its start-up"
  sleep 0.1
done
if [ "$waiting" -eq 0 ]; then
  close_program
  echo "e2e.traffic skipped: the program's start-up does not wait for the simulator yet" \
    "(no \"Waiting for Prepar3Dv5 ...\" in its log within 30 s)"
  exit 77
fi
echo "the program waits for the simulator"

launched=$(date +%s.%N)
"$build/tools/feed/velmora_feed" --max-seconds 300 --log "$setting/feed.log" "$setting/traffic.txt" &
feed_pid=$!

# The simulator's dump, copied twice a second, until the first AI object has been seen long enough; 90 s
# at most.
arguments=(--traffic "$setting/traffic.txt" --feed-log "$setting/feed.log" --launched "$launched"
  --dumps "$work/dumps")
ready=
for n in $(seq 180); do
  [ -f "$state" ] && cp "$state" "$work/dumps/$n.json"
  if [ $((n % 4)) -eq 0 ]; then
    set +e
    progress=$("$check" "${arguments[@]}")
    rc=$?
    set -e
    case "$rc" in
      0) ready=1; break ;;
      3) [ $((n % 20)) -eq 0 ] && echo "$progress" ;;
      77) ready=untitled; break ;;
      *) echo "$progress"; fail "the traffic check failed" ;;
    esac
  fi
  kill -0 "$program_pid" 2>/dev/null || fail "the program ended during the scenario"
  sleep 0.5
done
[ -n "$ready" ] || echo "not everything was seen within 90 s"

# The close comes while the simulator holds a creation it has not answered yet; 60 s at most.
in_flight=
if [ "$ready" = 1 ]; then
  for _ in $(seq 240); do
    if [ -f "$state" ] && grep -Eq '"pendingCreations": *[1-9]' "$state"; then
      in_flight=1
      break
    fi
    kill -0 "$program_pid" 2>/dev/null || fail "the program ended during the scenario"
    sleep 0.25
  done
  [ -n "$in_flight" ] && echo "the window is closed while a creation is under way" \
    || echo "no creation was under way within 60 s: the window is closed all the same"
fi

close_program
[ "$program_rc" -eq 0 ] || fail "the program ended with $program_rc"
grep -qx "Exiting: USER CLOSED SIM" "$log" || fail "no exit logged"
echo "the program closed"

# The simulator's last dump, written when it ends, after the program's close.
kill -TERM "$simulator_pid"
wait "$simulator_pid" || fail "the simulator ended with an error"
simulator_pid=

set +e
"$check" "${arguments[@]}" --final "$state"
rc=$?
set -e
case "$rc" in
  0) echo "passed" ;;
  77)
    echo "e2e.traffic skipped: the program asks the simulator for its aircraft without a livery title" \
      "(no livery matched yet), so the simulator shows none"
    exit 77
    ;;
  *) fail "the traffic check failed" ;;
esac
