#!/usr/bin/env bash
# The whole chain as three Windows processes under Wine, in a Wine prefix of its own: the
# stand-in simulator (velmora_simulator.exe), the program (velmora_p3d.exe, with the stand-in SimConnect.dll
# beside it in a folder of its own) and the stand-in feed (velmora_feed.exe), in the demonstration's setting
# (scripts/demo-setting) with the simulator's registry key written here and the setting's application data
# copied to the prefix's %APPDATA%. The prefix (build folder/wine-traffic, made once) is not that of the
# other Windows tests, which run meanwhile and must not see this installation, its liveries or its mutex. The checks are those of e2e.traffic (vlmr_traffic_check): the first AI
# object appears at least 30 s after its aircraft's first traffic line and follows its track, and after the
# window is closed every object is gone, removed by the program.
# Usage: traffic_windows_e2e.sh <velmora_p3d.exe> <SimConnect.dll> <velmora_simulator.exe> <velmora_feed.exe>
#          <send_close.exe> <traffic_check.exe> <build folder> <source folder> <traffic description>
set -euo pipefail

program=$(realpath "$1")
library=$(realpath "$2")
simulator=$(realpath "$3")
feed=$(realpath "$4")
send_close=$(realpath "$5")
check=$(realpath "$6")
build=$(realpath "$7")
source=$(realpath "$8")
description=$(realpath "$9")
for tool in wine winepath; do
  if ! command -v "$tool" >/dev/null; then
    echo "e2e.windows_traffic skipped: $tool is missing (scripts/setup-deps installs it)"
    exit 77
  fi
done
[ -n "${DISPLAY:-}" ] || { echo "e2e.windows_traffic skipped: no display (scripts/build-windows gives one)"; exit 77; }

export WINEPREFIX="$build/wine-traffic"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot --init >/dev/null 2>&1
  wineserver -w
fi
work=$(mktemp -d)
appdata=$(winepath -u "$(wine cmd /c 'echo %APPDATA%' 2>/dev/null | tr -d '\r')" 2>/dev/null)
[ -d "$appdata" ] || { echo "FAILED: no %APPDATA% in the Wine prefix"; exit 1; }
program_pid=
simulator_pid=
feed_pid=
cleanup() {
  for pid in $program_pid $feed_pid $simulator_pid; do
    kill -TERM "$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  # What this run put into the prefix's application data goes again.
  rm -rf "$appdata/InsideSystems" "$appdata/Lockheed Martin" "$appdata/Velmora_P3D/parameters.xml"
  wineserver -k 2>/dev/null || true
  if [ "${VLMR_E2E_KEEP:-}" = 1 ]; then echo "kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

setting="$work/demo"
"$source/scripts/demo-setting" "$setting" "$build" "$description" >/dev/null
mkdir -p "$work/dumps" "$work/program"
# The program's own folder, with the stand-in of the simulator's client library beside it.
cp "$program" "$work/program/velmora_p3d.exe"
cp "$library" "$work/program/SimConnect.dll"

# The setting as Windows sees it: the registry's installation, the application data with Windows paths.
windows() { winepath -w "$1" 2>/dev/null; }
wine reg add 'HKLM\SOFTWARE\Lockheed Martin\Prepar3D v5' /v SetupPath /t REG_SZ \
  /d "$(windows "$setting/Prepar3D v5")\\" /reg:64 /f >/dev/null 2>&1
package=$(windows "$setting/AI traffic")
sed -i "s|^PATH=.*|PATH=${package//\\/\\\\}|" "$setting/config/Lockheed Martin/Prepar3D v5/add-ons.cfg"
sed -i "s|<Path>.*</Path>|<Path>${package//\\/\\\\}\\\\SimObjects\\\\Airplanes</Path>|" "$setting/AI traffic/add-on.xml"
rm -rf "$appdata/InsideSystems" "$appdata/Lockheed Martin" "$appdata/Velmora_P3D/parameters.xml"
cp -r "$setting/config/InsideSystems" "$setting/config/Lockheed Martin" "$appdata/"
export VLMR_DOWNLOAD_SITE
VLMR_DOWNLOAD_SITE=$(windows "$setting/work/site")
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

mapfile -t simulator_options <"$setting/simulator-options"
wine "$simulator" "${simulator_options[@]}" --no-map --state "$state" 2>"$setting/simulator.log" &
simulator_pid=$!
for _ in $(seq 200); do
  grep -q " listens at " "$setting/simulator.log" && break
  sleep 0.1
done
grep -q " listens at " "$setting/simulator.log" || fail "the simulator did not start"

(cd "$setting/work" && exec wine "$work/program/velmora_p3d.exe") &
program_pid=$!
waiting=0
for _ in $(seq 600); do
  if grep -q "^Waiting for Prepar3Dv5 ...$" "$log" 2>/dev/null; then
    waiting=1
    break
  fi
  grep -q "^Error " "$log" 2>/dev/null && fail "the start-up stopped with an error"
  kill -0 "$program_pid" 2>/dev/null || fail "the program ended during its start-up"
  sleep 0.1
done
[ "$waiting" -eq 1 ] || fail "the program did not wait for the simulator within 60 s"
echo "the program waits for the simulator"

launched=$(date +%s.%N)
wine "$feed" --max-seconds 300 --log "$setting/feed.log" "$setting/traffic.txt" >/dev/null 2>&1 &
feed_pid=$!

# The simulator's dump, copied twice a second, until the first AI object has been seen long enough; 120 s
# at most.
arguments=(--traffic "$setting/traffic.txt" --feed-log "$setting/feed.log" --launched "$launched"
  --dumps "$work/dumps")
ready=
for n in $(seq 240); do
  [ -f "$state" ] && cp "$state" "$work/dumps/$n.json" 2>/dev/null
  if [ $((n % 6)) -eq 0 ]; then
    set +e
    progress=$(wine "$check" "${arguments[@]}" 2>&1)
    rc=$?
    set -e
    progress=${progress//$'\r'/}
    case "$rc" in
      0) ready=1; break ;;
      3) [ $((n % 30)) -eq 0 ] && echo "$progress" ;;
      77) echo "$progress"; echo "e2e.windows_traffic skipped: the program asks for its aircraft without a livery title"; exit 77 ;;
      *) echo "$progress"; fail "the traffic check failed ($rc)" ;;
    esac
  fi
  kill -0 "$program_pid" 2>/dev/null || fail "the program ended during the scenario"
  sleep 0.5
done
[ -n "$ready" ] || fail "the first AI object was not seen long enough within 120 s"

wine "$send_close" || fail "the window was not found for the close button"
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
grep -q "^Exiting: USER CLOSED SIM$" "$log" || fail "no exit logged"
echo "the program closed"

# The simulator writes its state every second: a dump taken two seconds after the close shows what the
# program left.
sleep 2.5
cp "$state" "$work/final.json"
kill -TERM "$simulator_pid" 2>/dev/null || true
wait "$simulator_pid" 2>/dev/null || true
simulator_pid=

set +e
result=$(wine "$check" "${arguments[@]}" --final "$work/final.json" 2>&1)
rc=$?
set -e
echo "${result//$'\r'/}"
[ "$rc" -eq 0 ] || fail "the traffic check failed ($rc)"
echo "passed"
