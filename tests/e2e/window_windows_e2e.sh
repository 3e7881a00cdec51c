#!/usr/bin/env bash
# velmora_p3d.exe under Wine, in the Wine prefix of the Windows tests with the simulator's registry key
# written here: it starts in a working folder with docs, shows its window and writes Log.txt, a second start
# is refused, a click on the "Log" check box is saved at once, a screenshot of the window is kept in the
# build folder, and the close button ends the program cleanly.
# Usage: window_windows_e2e.sh <velmora_p3d.exe> <send_close.exe> <folder for the screenshot> <folder of dbase.zip>
set -euo pipefail

program=$(realpath "$1")
send_close=$(realpath "$2")
out=$(realpath "$3")
dbase=$(realpath "$4")
for tool in wine xdotool import; do
  if ! command -v "$tool" >/dev/null; then
    echo "e2e.windows_window skipped: $tool is missing (scripts/setup-deps installs it)"
    exit 77
  fi
done
[ -n "${DISPLAY:-}" ] || { echo "e2e.windows_window skipped: no display (scripts/build-windows gives one)"; exit 77; }

work=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid"; fi
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/run/docs" "$work/site" "$work/Prepar3D v5"
cp "$dbase/dbase.zip" "$work/site/"
key='HKLM\SOFTWARE\Lockheed Martin\Prepar3D v5'
wine reg add "$key" /v SetupPath /t REG_SZ /d "Z:${work//\//\\}\\Prepar3D v5\\" /reg:64 /f >/dev/null 2>&1
appdata=$(wine cmd /c 'echo %APPDATA%' 2>/dev/null | tr -d '\r')
params=$(winepath -u "$appdata\\Velmora_P3D\\parameters.xml" 2>/dev/null)
rm -f "$params"
export VLMR_DOWNLOAD_SITE="Z:${work//\//\\}\\site"
log="$work/run/Log.txt"
cd "$work/run"

fail() { echo "FAILED: $*"; [ -f "$log" ] && sed 's/^/  log: /' "$log"; exit 1; }
wait_for() {  # polls a command for up to 20 s
  for _ in $(seq 200); do
    if eval "$1"; then return 0; fi
    sleep 0.1
  done
  return 1
}

wine "$program" &
pid=$!
wait_for 'window=$(xdotool search --name "^Velmora_P3D$" 2>/dev/null | head -1); [ -n "$window" ]' ||
  fail "no window appeared"
wait_for 'grep -q " (utc) Velmora_P3D version " "$log" 2>/dev/null' || fail "no Log.txt with its first line"
echo "window $window is up"
sleep 2

before=$(md5sum "$log")
set +e
timeout 60 wine "$program"
second=$?
set -e
[ "$second" -eq 255 ] || fail "a second start ended with $second, not -1"
[ "$(md5sum "$log")" = "$before" ] || fail "a second start touched the log"
kill -0 "$pid" || fail "the first instance is gone"
echo "second start refused"

# The "Log" check box at (652, 147 + 2) of the client area, 12 x 12 pixels.
xdotool mousemove --window "$window" 658 155 click 1
wait_for 'grep -q "name=\"LOG\" value=\"false\"" "$params" 2>/dev/null' || fail "the click on Log was not saved"
echo "click saved"

sleep 0.5
import -window "$window" "$out/velmora_p3d_window.png"
echo "screenshot: $out/velmora_p3d_window.png"

wine "$send_close" || fail "the window was not found for the close button"
for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "the close button did not end the program"
set +e
wait "$pid"
rc=$?
set -e
pid=
[ "$rc" -eq 0 ] || fail "the program ended with $rc"
grep -qx "Exiting: USER CLOSED SIM" "$log" || fail "no exit logged"
echo "closed"
