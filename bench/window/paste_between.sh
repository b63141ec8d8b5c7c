#!/usr/bin/env bash
# Copy in one Papyrant and Paste into a second one on a real X server: the text crosses the X11
# clipboard between two processes. Prints the time from the paste key until the second window
# shows the text (a strip of it changes), until both processes have stopped using CPU (sampled
# every 10 ms; the journal then has the text too), and their CPU time meanwhile.
#
#   bench/window/paste_between.sh PAPYRANT FILE
# bench_windowchange is taken from the build beside PAPYRANT (build/bin/papyrant), or from
# $WINDOWCHANGE.
set -euo pipefail
binary=$(realpath "$1")
file=$(realpath "$2")
watcher=${WINDOWCHANGE:-$(dirname "$binary")/../bench/window/bench_windowchange}
[ -x "$watcher" ] || { echo "no bench_windowchange at $watcher"; exit 2; }
source "$(dirname "$0")/../../tests/xsession.sh"
start_x
start_wm

cpu() { awk '{print $14 + $15}' "/proc/$1/stat"; }
now_ms() { date +%s%3N; }
has_window() { [ "$(xdotool search --onlyvisible --pid "$1" 2>/dev/null | grep -c .)" -gt 0 ]; }

# Starts an instance with the given arguments, waits until its window is idle and activates it;
# $started and $started_win name it.
start_instance() {
  local log=$1
  shift
  (cd "$work" && exec env -u QT_QPA_PLATFORM "$binary" "$@" >"$work/$log" 2>&1) &
  started=$!
  pids+=($started)
  poll 60 has_window "$started" || fail "no window ($log)"
  wait_idle "$started" || true
  started_win=$(xdotool search --onlyvisible --pid "$started" | head -1)
  activate "$started_win"
}

start_instance a.log "$file"
a=$started
xdotool key --clearmodifiers ctrl+a ctrl+c
wait_idle "$a" || true

start_instance b.log
b=$started
win_b=$started_win

mkfifo "$work/go"
"$watcher" "$win_b" 60000 <"$work/go" >"$work/shown" &
exec 7>"$work/go"
poll 10 grep -q ready "$work/shown" || fail "bench_windowchange did not start"
cpu_a=$(cpu "$a")
cpu_b=$(cpu "$b")
cpu_x=$(cpu "$xvfb_pid")
start=$(now_ms)
echo go >&7
xdotool key --clearmodifiers ctrl+v
last=$start
last_cpu="$cpu_a $cpu_b"
# Until neither process has used CPU for a second: the giving one makes the text first.
while [ $(($(now_ms) - last)) -lt 1000 ]; do
  c="$(cpu "$a") $(cpu "$b")"
  if [ "$c" != "$last_cpu" ]; then
    last=$(now_ms)
    last_cpu=$c
  fi
  sleep 0.01
done
echo "size $(stat -c %s "$file") bytes"
wait $! || true
echo "paste to text shown: $(sed -n 2p "$work/shown") ms"
echo "paste to idle of both: $((last - start)) ms"
echo "CPU meanwhile: giving $((($(cpu "$a") - cpu_a) * 10)) ms, receiving $((($(cpu "$b") - cpu_b) * 10)) ms, X server $((($(cpu "$xvfb_pid") - cpu_x) * 10)) ms"
echo "second window: $(xdotool getwindowname "$win_b")"
