#!/usr/bin/env bash
# The real program with its real window under a virtual display: it starts (its start-up stops at the
# missing simulator installation, the window stays), a second start is refused,
# a click on the "Log" check box is saved to parameters.xml at once, a screenshot of the window is kept
# in the build folder, and the close button ends the program.
# Usage: window_e2e.sh <program> <send_close> <folder for the screenshot> <folder of the sample dbase.zip>
set -euo pipefail

program=$(realpath "$1")
send_close=$(realpath "$2")
out=$(realpath "$3")
dbase=$(realpath "$4")

if [ "${VLMR_E2E_INSIDE:-}" != 1 ]; then
  for tool in xvfb-run xdotool import; do
    if ! command -v "$tool" >/dev/null; then
      echo "e2e.window skipped: $tool is missing (scripts/setup-deps installs it)"
      exit 77
    fi
  done
  VLMR_E2E_INSIDE=1 exec xvfb-run -a -s "-screen 0 1400x700x24" "$0" "$@"
fi

# A program built with the address sanitizer: the font cache of the window toolkit is no leak of ours.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(dirname "$(realpath "$0")")/lsan.supp"

work=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid"; fi
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/run/docs" "$work/config" "$work/runtime" "$work/site"
chmod 700 "$work/runtime"
# The download site: the aircraft data base that the start-up reads.
cp "$dbase/dbase.zip" "$work/site/"
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" VLMR_DOWNLOAD_SITE="$work/site"
params="$work/config/Velmora_P3D/parameters.xml"
log="$work/run/Log.txt"
cd "$work/run"

fail() { echo "FAILED: $*"; [ -f "$log" ] && sed 's/^/  log: /' "$log"; exit 1; }

# Polls a command for up to 10 s.
wait_for() {
  for _ in $(seq 100); do
    if eval "$1"; then return 0; fi
    sleep 0.1
  done
  return 1
}

"$program" &
pid=$!
wait_for 'window=$(xdotool search --name "^Velmora_P3D$" 2>/dev/null | head -1); [ -n "$window" ]' ||
  fail "no window appeared"
wait_for 'grep -q "^Error 151: No P3D install path detected" "$log"' || fail "the start-up did not stop at the installation"
echo "window $window is up"

before=$(md5sum "$log")
set +e
"$program"
second=$?
set -e
[ "$second" -eq 255 ] || fail "a second start ended with $second, not -1"
[ "$(md5sum "$log")" = "$before" ] || fail "a second start touched the log"
kill -0 "$pid" || fail "the first instance is gone"
echo "second start refused"

# The "Log" check box at (652, 147 + 2), 12 x 12 pixels.
xdotool mousemove --window "$window" 658 155 click 1
wait_for 'grep -q "name=\"LOG\" value=\"false\"" "$params" 2>/dev/null' || fail "the click on Log was not saved"
echo "click saved"

sleep 0.3
import -window "$window" "$out/window.png"
echo "screenshot: $out/window.png"

"$send_close" "$window"
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "the close button did not end the program"
set +e
wait "$pid"
rc=$?
set -e
pid=
[ "$rc" -eq 0 ] || fail "the program ended with $rc"
grep -qx "Exiting: USER CLOSED SIM" "$log" || fail "no exit logged"
grep -q 'name="MAIN_WINDOW_X" value="400"' "$params" || fail "the window position was not saved"
echo "closed"
