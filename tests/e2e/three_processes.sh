# shellcheck shell=bash
# What the three-process scenarios share (sourced, not run): the virtual display, a private demonstration
# setting (scripts/demo-setting) in a folder of its own, the stand-in simulator and the program started and
# waited for, the close through the window, and the logs shown on a failure.
# The scenario sets these before it sources this file: scenario (its test name), program, simulator,
# send_close, build, source, description.

# Runs the scenario again under a virtual display, once; 77 when a tool it needs is missing.
e2e_under_display() {
  if [ "${VLMR_E2E_INSIDE:-}" != 1 ]; then
    local tool
    for tool in xvfb-run xdotool; do
      if ! command -v "$tool" >/dev/null; then
        echo "$scenario skipped: $tool is missing (scripts/setup-deps installs it)"
        exit 77
      fi
    done
    VLMR_E2E_INSIDE=1 exec xvfb-run -a -s "-screen 0 1400x700x24" "$0" "$@"
  fi
}

# The setting: work (its folder, removed at the end unless VLMR_E2E_KEEP=1), setting, log and state.
e2e_make_setting() {
  # A program built with the address sanitizer: the font cache of the window toolkit is no leak of ours.
  export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(dirname "$(realpath "$0")")/lsan.supp"
  work=$(mktemp -d)
  program_pid=
  simulator_pid=
  feed_pid=
  trap e2e_cleanup EXIT
  setting="$work/demo"
  "$source/scripts/demo-setting" "$setting" "$build" "$description"
  mkdir -p "$work/runtime"
  chmod 700 "$work/runtime"
  export XDG_CONFIG_HOME="$setting/config" VLMR_DOWNLOAD_SITE="$setting/work/site" XDG_RUNTIME_DIR="$work/runtime"
  log="$setting/work/Log.txt"
  state="$setting/state.json"
}

e2e_cleanup() {
  local pid
  for pid in $program_pid $feed_pid $simulator_pid; do
    kill -TERM "$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  if [ "${VLMR_E2E_KEEP:-}" = 1 ]; then echo "kept: $work"; else rm -rf "$work"; fi
}

e2e_show_logs() {
  local file
  for file in "$log" "$setting/simulator.log" "$setting/feed.log"; do
    [ -f "$file" ] && sed "s|^|  $(basename "$file"): |" "$file"
  done
}

fail() {
  echo "FAILED: $*"
  e2e_show_logs
  exit 1
}

# The stand-in simulator with the setting's options and those given, without its map; waits until it listens.
e2e_start_simulator() {
  local simulator_options
  mapfile -t simulator_options <"$setting/simulator-options"
  "$simulator" "${simulator_options[@]}" "$@" --no-map --state "$state" 2>"$setting/simulator.log" &
  simulator_pid=$!
  for _ in $(seq 100); do
    grep -q " listens at " "$setting/simulator.log" && break
    sleep 0.1
  done
  grep -q " listens at " "$setting/simulator.log" || fail "the simulator did not start"
}

# The program in the setting's working folder; returns 1 when its start-up does not reach the wait for the
# simulator within 30 s (and fails on an error or an early end).
e2e_start_program() {
  (cd "$setting/work" && exec "$program") &
  program_pid=$!
  for _ in $(seq 300); do
    grep -qx "Waiting for Prepar3Dv5 ..." "$log" 2>/dev/null && return 0
    grep -q "^Error " "$log" 2>/dev/null && fail "the start-up stopped with an error"
    kill -0 "$program_pid" 2>/dev/null || fail "the program ended during its start-up"
    sleep 0.1
  done
  return 1
}

# Ends the program through its window (or, without one, SIGTERM) and waits for it, at most 30 s; its exit
# code in program_rc.
e2e_close_program() {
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
