#!/usr/bin/env bash
# Starts the real program in a real X window (Xvfb), checks that it opens at the stored outer
# bounds, closes it through the Exit command and checks the settings file it writes.
set -euo pipefail
binary=$1
work=$(mktemp -d)
xvfb_pid=
app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

for n in $(seq 90 140); do
  if [ ! -e /tmp/.X$n-lock ] && [ ! -e /tmp/.X11-unix/X$n ]; then display=:$n; break; fi
done
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

printf '[Gast]\r\nLeft  :=-20\r\nTop   :=5\r\nHeight:=580\r\nWidth :=0x400\r\nColor :=10\r\n-=-\r\n[Andere]\r\nLeft  :=1\r\n' >"$work/Papyrant.ini"

cd "$work"
env -u QT_QPA_PLATFORM USERNAME=Gast "$binary" >"$work/app.log" 2>&1 &
app_pid=$!

win=$(xdotool search --sync --onlyvisible --name '^Papyrant$' | head -n 1)
[ -n "$win" ] || fail "no window"
sleep 1
geometry=$(xwininfo -id "$win")
x=$(awk '/Absolute upper-left X/ {print $4}' <<<"$geometry")
y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$geometry")
w=$(awk '/Width:/ {print $2}' <<<"$geometry")
h=$(awk '/Height:/ {print $2}' <<<"$geometry")
[ "$x $y $w $h" = "-20 5 1024 580" ] || fail "window at $x $y ${w}x$h, expected -20 5 1024x580"

# Exit through the menu, as a person would: Alt+D opens "Datei", E runs "Beenden".
xdotool windowactivate --sync "$win" 2>/dev/null || xdotool windowfocus --sync "$win"
xdotool key --clearmodifiers alt+d
sleep 0.5
xdotool key e
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "the program did not end after Beenden"
wait "$app_pid" || fail "the program ended with an error: $(cat "$work/app.log")"
app_pid=

expected=$(printf '[Gast]\r\nLeft  :=-20\r\nTop   :=5\r\nHeight:=580\r\nWidth :=1024\r\nColor :=10\r\n-=-\r\n[Andere]\r\nLeft  :=1\r\n')
actual=$(cat "$work/Papyrant.ini")
[ "$actual" = "$expected" ] || fail "settings file differs: $(od -c "$work/Papyrant.ini" | head -20)"
echo "1 passed, 0 failed"
