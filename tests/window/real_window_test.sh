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

# The outer bounds, frame included, as "X Y WIDTH HEIGHT".
outer_geometry() {
  local info
  info=$(xwininfo -id "$(outer_window "$1")") || return 1
  echo "$(awk '/Absolute upper-left X/ {print $4}' <<<"$info") $(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")" \
       "$(awk '/Width:/ {print $2}' <<<"$info") $(awk '/Height:/ {print $2}' <<<"$info")"
}
at_geometry() { [ "$(outer_geometry "$1")" = "$2" ]; }

# Maximised as the program learns it: the window manager has put both states on the window,
# and the frame fills the screen's width.
maximised() {
  local states
  states=$(xprop -id "$1" _NET_WM_STATE 2>/dev/null) || return 1
  [[ $states == *_NET_WM_STATE_MAXIMIZED_VERT* && $states == *_NET_WM_STATE_MAXIMIZED_HORZ* ]] &&
    [ "$(outer_geometry "$1" | awk '{print $3}')" -gt 1500 ]
}

# run_case NAME STORED-INI EXPECTED-GEOMETRY EXPECTED-INI [maximise]
run_case() {
  local name=$1 stored=$2 geometry_expected=$3 ini_expected=$4 maximise=${5:-}
  local dir="$work/$name"
  mkdir -p "$dir"
  printf '%b' "$stored" >"$dir/Papyrant.ini"
  (cd "$dir" && exec env -u QT_QPA_PLATFORM USERNAME=Gast "$binary" >"$dir/app.log" 2>&1) &
  local app=$!
  pids+=($app)
  wait_count Papyrant 1 || fail "$name: no window: $(cat "$dir/app.log")"
  local win
  win=$(windows_named Papyrant)
  # The window manager frames and places the window a moment after it appears.
  poll "$wait_limit" at_geometry "$win" "$geometry_expected" ||
    fail "$name: window at $(outer_geometry "$win"), expected $geometry_expected"

  if [ -n "$maximise" ]; then
    # Maximised by the window manager, as its title-bar button does; the close must store the
    # normal bounds all the same.
    wmctrl -i -r "$win" -b add,maximized_vert,maximized_horz
    poll "$wait_limit" maximised "$win" ||
      fail "$name: the window did not maximise: $(outer_geometry "$win"), $(xprop -id "$win" _NET_WM_STATE)"
  fi

  # Exit through the menu, as a person would: Alt+D opens "Datei", E runs "Beenden". The keys
  # come after every change of place and state above, and the program takes them in that order.
  menu "$win" e
  wait_end "$app" || { kill "$app"; fail "$name: the program did not end after Beenden"; }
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
