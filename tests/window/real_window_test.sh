#!/usr/bin/env bash
# Starts the real program in a real X window (Xvfb), checks that it opens at the stored outer
# bounds (or on the screen, where they would leave the title bar out of reach), closes it
# through the Exit command and checks the settings file it writes. It runs once on a bare X
# server and once under a window manager that adds a frame, since the stored bounds are the
# outer ones, frame included.
set -euo pipefail
binary=$1
source "$(dirname "$0")/../xsession.sh"
start_x

# The outermost window that holds the given one: the frame, where a window manager made one.
outer_window() {
  local win=$1 parent
  while :; do
    parent=$(xwininfo -id "$win" -tree | awk '/Parent window id/ {print $4}')
    [ "$parent" = "$(xwininfo -root | awk '/Window id/ {print $4}')" ] && break
    win=$parent
  done
  echo "$win"
}

# run_case NAME STORED-INI EXPECTED-GEOMETRY EXPECTED-INI [maximise]
run_case() {
  local name=$1 stored=$2 geometry_expected=$3 ini_expected=$4 maximise=${5:-}
  local dir="$work/$name"
  mkdir -p "$dir"
  printf '%b' "$stored" >"$dir/Papyrant.ini"
  (cd "$dir" && exec env -u QT_QPA_PLATFORM USERNAME=Gast "$binary" >"$dir/app.log" 2>&1) &
  local app=$!
  local win
  win=$(timeout 20 xdotool search --sync --onlyvisible --name '^Papyrant$' | head -n 1) || true
  [ -n "$win" ] || fail "$name: no window"
  local info x y w h
  # The window manager frames and places the window a moment after it appears.
  for _ in $(seq 50); do
    info=$(xwininfo -id "$(outer_window "$win")")
    x=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
    y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
    w=$(awk '/Width:/ {print $2}' <<<"$info")
    h=$(awk '/Height:/ {print $2}' <<<"$info")
    [ "$x $y $w $h" = "$geometry_expected" ] && break
    sleep 0.1
  done
  [ "$x $y $w $h" = "$geometry_expected" ] || fail "$name: window at $x $y $w $h, expected $geometry_expected"

  if [ -n "$maximise" ]; then
    # Maximised by the window manager, as its title-bar button does; the close must store the
    # normal bounds all the same.
    wmctrl -i -r "$win" -b add,maximized_vert,maximized_horz
    for _ in $(seq 50); do
      info=$(xwininfo -id "$(outer_window "$win")")
      [ "$(awk '/Width:/ {print $2}' <<<"$info")" -gt 1500 ] && break
      sleep 0.1
    done
    [ "$(awk '/Width:/ {print $2}' <<<"$info")" -gt 1500 ] || fail "$name: the window did not maximise"
  fi

  # Exit through the menu, as a person would: Alt+D opens "Datei", E runs "Beenden".
  xdotool windowactivate --sync "$win" 2>/dev/null || xdotool windowfocus --sync "$win"
  xdotool key --clearmodifiers alt+d
  sleep 0.5
  xdotool key e
  for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$app" 2>/dev/null && { kill "$app"; fail "$name: the program did not end after Beenden"; }
  wait "$app" || fail "$name: the program ended with an error: $(cat "$dir/app.log")"
  [ "$(od -c "$dir/Papyrant.ini")" = "$(printf '%b' "$ini_expected" | od -c)" ] ||
    fail "$name: settings file differs: $(cat -A "$dir/Papyrant.ini")"
  echo "ok: $name"
}

run_case bare \
  '[Gast]\r\nLeft  :=-20\r\nTop   :=5\r\nHeight:=580\r\nWidth :=0x400\r\nColor :=10\r\n-=-\r\n[Andere]\r\nLeft  :=1\r\n' \
  '-20 5 1024 580' \
  '[Gast]\r\nLeft  :=-20\r\nTop   :=5\r\nHeight:=580\r\nWidth :=1024\r\nColor :=10\r\n-=-\r\n[Andere]\r\nLeft  :=1\r\n'

# Bounds from a monitor that is gone: the title bar would lie off the screen, so the window opens
# on the screen, its size kept; the close stores where it opened.
run_case gone_monitor \
  '[Gast]\nLeft  :=-2500\nTop   :=100\nHeight:=500\nWidth :=800\nColor :=10\n' \
  '0 100 800 500' \
  '[Gast]\nLeft  :=0\nTop   :=100\nHeight:=500\nWidth :=800\nColor :=10\n-=-\n'

start_wm
# Stored style 12: the first paint switches the whole program to "Windows10 Dark".
run_case framed \
  '[Gast]\nLeft  :=30\nTop   :=40\nHeight:=0x244\nWidth :=0x400\nColor :=12\n' \
  '30 40 1024 580' \
  '[Gast]\nLeft  :=30\nTop   :=40\nHeight:=580\nWidth :=1024\nColor :=12\n-=-\n'
# Closed while maximised: the stored bounds are the normal ones.
run_case maximised \
  '[Gast]\nLeft  :=100\nTop   :=120\nHeight:=500\nWidth :=800\nColor :=10\n' \
  '100 120 800 500' \
  '[Gast]\nLeft  :=100\nTop   :=120\nHeight:=500\nWidth :=800\nColor :=10\n-=-\n' \
  maximise
# Left 3000 on the 1600-pixel screen, under the frame: moved just far enough to be reached.
run_case unreachable \
  '[Gast]\nLeft  :=3000\nTop   :=40\nHeight:=500\nWidth :=800\nColor :=10\n' \
  '800 40 800 500' \
  '[Gast]\nLeft  :=800\nTop   :=40\nHeight:=500\nWidth :=800\nColor :=10\n-=-\n'
echo "5 passed, 0 failed"
