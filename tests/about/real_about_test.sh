#!/usr/bin/env bash
# Starts the real program in a real X window (Xvfb), opens the Info dialog through the Help
# menu, checks that it stands centred over the main window, that Escape leaves it open and that
# Enter closes it. With a third argument, saves a picture of the main window with the dialog.
#   real_about_test.sh PAPYRANT GRAB_SCREEN [OUT.png]
set -euo pipefail
binary=$1
grab=$2
shot=${3:-}
source "$(dirname "$0")/../xsession.sh"
start_x 1280x800

printf '[Gast]\r\nLeft  :=150\r\nTop   :=90\r\nHeight:=521\r\nWidth :=854\r\nColor :=10\r\n-=-\r\n' >"$work/Papyrant.ini"
cd "$work"
env -u QT_QPA_PLATFORM USERNAME=Gast "$binary" >"$work/app.log" 2>&1 &
app_pid=$!
pids+=($app_pid)

geometry_of() {
  local info
  info=$(xwininfo -id "$1")
  echo "$(awk '/Absolute upper-left X/ {print $4}' <<<"$info") $(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")" \
       "$(awk '/Width:/ {print $2}' <<<"$info") $(awk '/Height:/ {print $2}' <<<"$info")"
}

wait_count Papyrant 1 || fail "no main window: $(cat "$work/app.log")"
main=$(windows_named Papyrant)
xdotool windowfocus --sync "$main" 2>/dev/null || true

# Help menu by its mnemonic (its window shows the program took the key), its only entry with
# Enter.
before=$(windows_of "$app_pid")
xdotool key --clearmodifiers alt+h
poll "$wait_limit" more_windows "$app_pid" "$before" || fail "the menu Hilfe did not open"
xdotool key Return
wait_count Info 1 || fail "the Info dialog did not open: $(cat "$work/app.log")"
info=$(windows_named Info)

# Size and place, polled: the dialog may still move once it shows.
placed() {
  read -r mx my mw mh <<<"$(geometry_of "$main")"
  read -r ix iy iw ih <<<"$(geometry_of "$info")"
  dx=$(( (ix + iw / 2) - (mx + mw / 2) )); dy=$(( (iy + ih / 2) - (my + mh / 2) ))
  [ "$iw $ih" = "497 295" ] && [ "${dx#-}" -le 1 ] && [ "${dy#-}" -le 1 ]
}
poll "$wait_limit" placed ||
  fail "dialog at $ix $iy, ${iw}x$ih, expected 497x295 centred over the main window ($dx, $dy off)"

if [ -n "$shot" ]; then
  # Once painted: two pictures in a row alike.
  settled() {
    "$grab" "$work/next.png" "$mx" "$my" "$mw" "$mh" || return 1
    cmp -s "$work/next.png" "$shot" && return 0
    mv "$work/next.png" "$shot"
    return 1
  }
  wait_idle "$app_pid" || true
  poll "$wait_limit" settled || fail "no picture taken"
fi

# Escape must leave the dialog open. That something does not happen can only be seen once the
# program has done with the key: it is idle, or at the latest when that wait gives up.
xdotool key Escape
wait_idle "$app_pid" || true
[ "$(windows_named Info | grep -c .)" = 1 ] || fail "Escape closed the dialog"
xdotool key Return
wait_count Info 0 || fail "Enter did not close the dialog"

kill "$app_pid" 2>/dev/null || true
wait "$app_pid" 2>/dev/null || true
app_pid=
echo "1 passed, 0 failed"
