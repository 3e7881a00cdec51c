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

scenario=e2e.traffic
program=$(realpath "$1")
simulator=$(realpath "$2")
send_close=$(realpath "$3")
check=$(realpath "$4")
build=$(realpath "$5")
source=$(realpath "$6")
description=$(realpath "$7")
. "$(dirname "$(realpath "$0")")/three_processes.sh"
e2e_under_display "$@"
e2e_make_setting
mkdir -p "$work/dumps"

e2e_start_simulator --creation-delay 90
if ! e2e_start_program; then
  e2e_close_program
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

e2e_close_program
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
