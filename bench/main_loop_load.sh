#!/usr/bin/env bash
# The main loop under a full live list: the real program, the stand-in simulator and the stand-in feed in a
# private demonstration setting (scripts/demo-setting), with made-up traffic of COUNT aircraft (default
# 1000) crossing the user aircraft's airport slowly, low enough to be kept. The engine sends every aircraft
# in the simulator a position each main-loop cycle, so the simulator's count of position sets per object
# over the PC clock is the rate the main loop holds. The simulator runs at 250 frames a second and reads
# its clients between frames: each set arrives before the next is sent, so that none is merged with the
# next in the program's outgoing queue (as happens at the 60 frames of a real simulator). The count is a
# lower bound all the same: while the simulator writes its state dump (once a second) it reads nothing, and
# the sets sent meanwhile are merged. An upper bound beside it: the voluntary context switches of the main
# loop's thread, which sleeps once a cycle (a wait for a lock adds one). Once the simulator holds at least COUNT AI objects (the
# program creates one every half second, so the fleet takes about COUNT/2 s to build), two dumps MEASURE
# seconds apart (default 60) give each object's cycles a second; the program's resident memory is read
# from /proc at the same time, and its peak at the end.
#
# The park airport: the user aircraft stands at A1 of LSZH, which the program takes as its park airport. With
# STANDS (default 500) its archived file is replaced by one of that many stands in rows of 50 (50 m apart,
# radius 30 m: each touches the ones beside, ahead and behind), twelve learned options a stand, so that the
# program parks 30 % of STANDS static aircraft and renews them every 20 minutes; 0 keeps the sample file.
#
# Not part of the tests: it runs for some ten minutes.
# Usage: bench/main_loop_load.sh BUILD [COUNT] [MEASURE] [STANDS]   (BUILD: a Release build folder)
set -euo pipefail

build=$(realpath "$1")
count=${2:-1000}
measure=${3:-60}
stands=${4:-500}
source=$(realpath "$(dirname "$0")/..")
program="$build/src/app/velmora_p3d"
simulator="$build/tools/simulator/velmora_simulator"
feed="$build/tools/feed/velmora_feed"
for file in "$program" "$simulator" "$feed"; do
  [ -x "$file" ] || { echo "main_loop_load: $file is missing: build first" >&2; exit 1; }
done
command -v jq >/dev/null || { echo "main_loop_load: jq is missing" >&2; exit 1; }

work=$(mktemp -d /tmp/vlmr-load.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if [ "${VLMR_LOAD_KEEP:-}" = 1 ]; then echo "kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

# COUNT aircraft of the demonstration's liveries, each starting 8 nm out on a bearing of its own and
# crossing near the airport at 60 kt, so that all stay within the traffic radius for a quarter of an hour;
# 2,000 to 4,000 ft, below the park airport's ceiling.
description="$work/description.txt"
awk -v n="$count" 'BEGIN {
  print "interval 2"
  split("SWR A320;BAW A320;AUA A320;EZY A319;SWR A321;DLH A20N;SWR E190", kinds, ";")
  srand(7)
  for (i = 0; i < n; i++) {
    split(kinds[i % 7 + 1], k, " ")
    bearing = i * 360.0 / n
    rad = bearing * 3.14159265358979 / 180.0
    lat = 47.4580 + 8.0 / 60.0 * cos(rad)
    lon = 8.5550 + 8.0 / 60.0 * sin(rad) / cos(47.458 * 3.14159265358979 / 180.0)
    track = (bearing + 180 + (rand() - 0.5) * 20 + 360) % 360
    printf "cruise %06x %s%d %s - A3 from=%.5f,%.5f track=%.1f fl=%d gs=60 nm=16 start=%d\n", \
      10485760 + i, k[1], 100 + i, k[2], lat, lon, track, 20 + int(rand() * 20), int(rand() * 20)
  }
}' >"$description"

setting="$work/demo"
"$source/scripts/demo-setting" "$setting" "$build" "$description"
if [ "$stands" -gt 0 ]; then
  {
    echo "airport LSZH ZRH 47.458056 8.548056 1416"
    echo "archive LSZH 1416 30 12 62 35 Zurich Kloten"
    # Row A begins at the user aircraft's stand; the others lie 50 m apart to the south.
    awk -v total="$stands" 'BEGIN {
      for (r = 0; r * 50 < total; r++) {
        n = total - r * 50 < 50 ? total - r * 50 : 50
        printf "row LSZH %c 1 %d %.6f 8.55500 90 50 180 30 gate\n", 65 + r, n, 47.4580 - r * 50 / 111120.0
      }
    }'
    echo "traffic LSZH gate 12 7 SWR:A320 BAW:A320 AUA:A320 EZY:A319 SWR:A321 DLH:A20N SWR:E190"
  } >"$work/park-airport.txt"
  "$build/tools/airportdata/velmora_airportdata" "$work/park-airport.txt" "$work/park-site" >/dev/null
  cp "$work/park-site/P3D/archive/stock/LSZH.xml" "$setting/work/site/P3D/archive/stock/LSZH.xml"
  echo "park airport LSZH with $stands stands"
fi
mkdir -p "$work/runtime"
chmod 700 "$work/runtime"
export XDG_CONFIG_HOME="$setting/config" VLMR_DOWNLOAD_SITE="$setting/work/site" XDG_RUNTIME_DIR="$work/runtime"
state="$setting/state.json"

mapfile -t options <"$setting/simulator-options"
"$simulator" "${options[@]}" --no-map --quiet --rate 250 --max-ai-objects $((count + stands + 100)) --state "$state" \
  2>"$setting/simulator.log" &
pids+=($!)
for _ in $(seq 100); do
  grep -q " listens at " "$setting/simulator.log" && break
  sleep 0.1
done
(cd "$setting/work" && exec "$program") >/dev/null 2>&1 &
program_pid=$!
pids+=("$program_pid")
for _ in $(seq 300); do
  grep -qx "Waiting for Prepar3Dv5 ..." "$setting/work/Log.txt" 2>/dev/null && break
  sleep 0.1
done
"$feed" --max-seconds 1800 --max-datagrams 100000000 --log "$setting/feed.log" "$setting/traffic.txt" &
pids+=($!)

ai_objects() { jq '[.objects[] | select(.user | not)] | length' "$1" 2>/dev/null || echo 0; }
rss_kb() { awk -v key="$1:" '$1 == key { print $2 }' "/proc/$program_pid/status"; }
# Each thread's voluntary context switches, "tid count" a line: the main loop's thread sleeps once a cycle.
switches() {
  for task in /proc/"$program_pid"/task/*; do
    echo "${task##*/} $(awk '$1 == "voluntary_ctxt_switches:" { print $2 }' "$task/status")"
  done
}

echo "building the fleet of $count aircraft (about $((count / 2 + 60)) s)"
started=$(date +%s)
while :; do
  kill -0 "$program_pid" 2>/dev/null || { echo "the program ended"; exit 1; }
  have=$(ai_objects "$state")
  [ "$have" -ge "$count" ] && break
  if [ $(($(date +%s) - started)) -gt $((count + 300)) ]; then
    echo "only $have AI objects after $((count + 300)) s"
    break
  fi
  sleep 10
  echo "  $(($(date +%s) - started)) s: $have AI objects"
done

sleep 2
cp "$state" "$work/first.json"
rss_first=$(rss_kb VmRSS)
switches >"$work/switches-first.txt"
sleep "$measure"
switches >"$work/switches-second.txt"
cp "$state" "$work/second.json"
rss_second=$(rss_kb VmRSS)
peak=$(rss_kb VmHWM)

jq -n --slurpfile a "$work/first.json" --slurpfile b "$work/second.json" '
  ($b[0].writtenAtUtc - $a[0].writtenAtUtc) as $seconds
  | ([$a[0].objects[] | select(.user | not) | {key: (.id | tostring), value: .sets}] | from_entries) as $before
  | [$b[0].objects[] | select(.user | not) | select($before[.id | tostring] != null)
     | (.sets - $before[.id | tostring]) / $seconds] as $rates
  | ($rates | sort) as $sorted
  | {objects: ($rates | length), seconds: $seconds,
     mean: (($rates | add) / ($rates | length)), lowest: $sorted[0],
     p1: $sorted[(($sorted | length) / 100 | floor)], highest: $sorted[-1]}
  | "objects in both dumps: \(.objects) over \(.seconds * 10 | round / 10) s\n" +
    "cycles a second per object: mean \(.mean * 100 | round / 100), lowest \(.lowest * 100 | round / 100)," +
    " 1st percentile \(.p1 * 100 | round / 100), highest \(.highest * 100 | round / 100)"' -r
grep -E "^[0-9]+ positions \(|^Parking adjustments|Airport file read" "$setting/work/Log.txt" | sed 's/^/log: /' || true
echo "static aircraft in the simulator: $(jq '[.objects[] | select(.user | not) | select(.atcId | endswith("*"))] | length' "$work/second.json")"
echo "program resident memory: $((rss_first / 1024)) MB and $((rss_second / 1024)) MB at the two dumps," \
  "peak $((peak / 1024)) MB"
# The threads that switch 50 to 200 times a second: the main loop's is the one near 100 (other waits, such as
# for a lock, would add to its count, never take from it).
LC_ALL=C join <(LC_ALL=C sort "$work/switches-first.txt") <(LC_ALL=C sort "$work/switches-second.txt") |
  awk -v seconds="$measure" '{ rate = ($3 - $2) / seconds; if (rate >= 50 && rate <= 200)
    printf "thread %s: %.2f voluntary switches a second\n", $1, rate }'
