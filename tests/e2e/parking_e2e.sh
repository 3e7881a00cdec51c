#!/usr/bin/env bash
# The park airport as three processes in a private demonstration setting (scripts/demo-setting): the stand-in
# simulator with its user aircraft parked at a stand of LSZH, the real program and the stand-in feed with an
# arrival that taxis to stand E5. The program must choose LSZH as its park airport and park static aircraft
# on its stands (on the ground, each on a stand of its own, with the stand's heading), park the arrival at
# E5, and after its window is closed its learned file of LSZH must hold what it learned of the arrival.
# Usage: parking_e2e.sh <program> <simulator> <send_close> <parking_check> <build folder> <source folder>
#                       <traffic description>
set -euo pipefail

scenario=e2e.parking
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
# The engine's detail lines, for a look at a failure; the program adds every other setting at its default.
mkdir -p "$setting/config/Velmora_P3D"
printf '<?xml version="1.0"?>\n<parameters>\n\t<parameter name="LOG" value="true" />\n</parameters>\n' \
  >"$setting/config/Velmora_P3D/parameters.xml"
airport="$setting/work/site/P3D/archive/stock/LSZH.xml"
learned="$setting/work/airports/learned/stock/LSZH.xml"

e2e_start_simulator
e2e_start_program || fail "the program does not wait for the simulator"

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

e2e_close_program
[ "$program_rc" -eq 0 ] || fail "the program ended with $program_rc"

"$check" --learned "$learned" --registration HB-JLA --callsign SWR455 || fail "the arrival was not learned"
echo "passed"
