# Shared by the tests that drive the real program in a real X window. Sourced after
# `set -euo pipefail`; gives a work folder and a clean-up of everything started, `fail`, an X
# server of its own, a window manager on demand and waits for windows and processes.
#
# Every wait polls for something the test can see (a window, its place, a file, a process) and
# gives up after a time by the clock, not a number of tries: on a busy machine each try takes
# longer, and the program as well. Nothing waits a fixed time in the hope that the program is
# done by then.
wait_limit=${WAIT_LIMIT:-30}

# Runs the command until it succeeds, up to $1 seconds.
poll() {
  local end=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.05
  done
}

work=$(mktemp -d)
# The program's own data (its recovery journals) stays with the test.
export XDG_DATA_HOME="$work/data"
chmod 755 "$work" # the unprivileged cases run from inside it
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  [ -n "${KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
xvfb_pid=
# A failure also says whether the X server still answers: a test that lost its display says so.
fail() {
  echo "FAIL: $*"
  if [ -n "$xvfb_pid" ] && ! xdpyinfo_answers; then
    echo "The X server on $DISPLAY does not answer: $(cat "$work/xvfb.log")"
  fi
  echo "0 passed, 1 failed"
  exit 1
}

# An X server on a free display, WIDTHxHEIGHT (1600x1000 unless given); DISPLAY points to it.
# The server picks the display itself and names it once it takes connections, so tests started
# side by side never share one. -noreset: by default the server resets when its last client
# leaves, and a program that connects during the reset is refused.
start_x() {
  Xvfb -displayfd 3 -screen 0 "${1:-1600x1000}x24" -nolisten tcp -noreset 3>"$work/display" \
    >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  pids+=($xvfb_pid)
  poll "$wait_limit" test -s "$work/display" || fail "the X server did not start: $(cat "$work/xvfb.log")"
  export DISPLAY=:$(tr -d '\n' <"$work/display")
  # The program gives up at once when it cannot connect, so the server must answer first.
  poll "$wait_limit" xdpyinfo_answers || fail "the X server on $DISPLAY does not answer: $(cat "$work/xvfb.log")"
}
xdpyinfo_answers() { xdpyinfo >/dev/null 2>&1; }

# A window manager that draws frames, as a desktop has.
wm_running() { wmctrl -m >/dev/null 2>&1; }
start_wm() {
  openbox >"$work/wm.log" 2>&1 &
  pids+=($!)
  poll "$wait_limit" wm_running && return 0
  fail "the window manager did not start: $(cat "$work/wm.log")"
}

# The ids of the visible top-level windows captioned exactly $1.
windows_named() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | sort || true; }

# Waits until the number of visible windows captioned $1 is $2.
count_is() { [ "$(windows_named "$1" | grep -c .)" = "$2" ]; }
wait_count() { poll "$wait_limit" count_is "$1" "$2"; }

# Waits for the process $1 to end.
ended() { ! kill -0 "$1" 2>/dev/null; }
wait_end() { poll "$wait_limit" ended "$1"; }

# Waits for a visible window captioned other than the program: a file dialog.
other_window() {
  local id name
  for id in $(xdotool search --onlyvisible --name '.' 2>/dev/null || true); do
    name=$(xdotool getwindowname "$id" 2>/dev/null || true)
    [ -n "$name" ] && [ "$name" != Papyrant ] && [ "$name" != openbox ] && return 0
  done
  return 1
}
wait_dialog() { poll "$wait_limit" other_window; }

# The number of visible windows of the process $1: its main window, dialogs, an open menu.
windows_of() { xdotool search --onlyvisible --pid "$1" 2>/dev/null | grep -c . || true; }
more_windows() { [ "$(windows_of "$1")" -gt "$2" ]; }
at_most_windows() { [ "$(windows_of "$1")" -le "$2" ]; }

# Waits until the file $1 holds exactly the bytes (as hex) $2.
holds_bytes() { [ "$(od -An -tx1 -v "$1" 2>/dev/null | tr -d ' \n')" = "$2" ]; }
wait_bytes() { poll "$wait_limit" holds_bytes "$1" "$2"; }

# Waits until the process $1 is idle: asleep, its processor time unchanged over a few samples,
# so that what it was given to do is done.
wait_idle() {
  local last= now calm=0
  for _ in $(seq 200); do
    now=$(awk '{print $3, $14 + $15}' "/proc/$1/stat" 2>/dev/null) || return 1
    if [ "${now%% *}" = S ] && [ "$now" = "$last" ]; then
      calm=$((calm + 1))
      [ "$calm" -ge 3 ] && return 0
    else
      calm=0
    fi
    last=$now
    sleep 0.05
  done
  return 1
}

activate() { xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus --sync "$1"; }

# Datei > the entry with access key $2, in the window $1 of the process $app, from the keyboard:
# the entry's key goes once the menu is open.
menu() {
  activate "$1"
  local before
  before=$(windows_of "$app")
  xdotool key --clearmodifiers alt+d
  # The menu's own window shows that the program has the keys so far.
  poll "$wait_limit" more_windows "$app" "$before" || fail "the menu Datei did not open"
  xdotool key "$2"
}
