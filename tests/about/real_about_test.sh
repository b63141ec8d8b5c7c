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

main=$(xdotool search --sync --onlyvisible --name '^Papyrant$' | head -n 1)
[ -n "$main" ] || fail "no main window"
sleep 0.5
xdotool windowfocus --sync "$main" 2>/dev/null || true

# Help menu by its mnemonic, its only entry with Enter.
xdotool key --clearmodifiers alt+h
sleep 0.4
xdotool key Return
info=
for _ in $(seq 50); do
  info=$(xdotool search --onlyvisible --name '^Info$' 2>/dev/null | head -n 1) && [ -n "$info" ] && break
  sleep 0.1
done
[ -n "$info" ] || fail "the Info dialog did not open: $(cat "$work/app.log")"
sleep 0.5

read -r mx my mw mh <<<"$(geometry_of "$main")"
read -r ix iy iw ih <<<"$(geometry_of "$info")"
[ "$iw $ih" = "497 295" ] || fail "dialog is ${iw}x$ih, expected 497x295"
dx=$(( (ix + iw / 2) - (mx + mw / 2) )); dy=$(( (iy + ih / 2) - (my + mh / 2) ))
[ "${dx#-}" -le 1 ] && [ "${dy#-}" -le 1 ] || fail "dialog not centred over the main window ($dx, $dy)"

if [ -n "$shot" ]; then
  "$grab" "$shot" "$mx" "$my" "$mw" "$mh" || fail "no picture taken"
fi

xdotool key Escape
sleep 0.5
xdotool search --onlyvisible --name '^Info$' >/dev/null 2>&1 || fail "Escape closed the dialog"
xdotool key Return
for _ in $(seq 30); do xdotool search --onlyvisible --name '^Info$' >/dev/null 2>&1 || break; sleep 0.1; done
xdotool search --onlyvisible --name '^Info$' >/dev/null 2>&1 && fail "Enter did not close the dialog"

kill "$app_pid" 2>/dev/null || true
wait "$app_pid" 2>/dev/null || true
app_pid=
echo "1 passed, 0 failed"
