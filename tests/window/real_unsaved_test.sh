#!/usr/bin/env bash
# The real program in a real X window, driven from the keyboard as a person would:
#  - typed text, then Datei > Beenden: the question appears; Escape keeps the window and the text;
#    Beenden again and Enter (Speichern) saves the text through the save dialog and ends;
#  - started by an unprivileged user in a folder it may not write: the close reports that the
#    settings cannot be written and the program ends all the same, the file untouched.
set -euo pipefail
binary=$1
source "$(dirname "$0")/../xsession.sh"
passed=0
start_x
start_wm

# ---- The question before typed text is discarded ----
dir="$work/frage"
mkdir -p "$dir"
(cd "$dir" && exec env -u QT_QPA_PLATFORM USERNAME=Gast "$binary" >"$dir/app.log" 2>&1) &
app=$!
pids+=($app)
wait_count Papyrant 1 || fail "question: no window"
win=$(windows_named Papyrant)
activate "$win"
wait_idle "$app" || fail "question: the program stays busy after start"
xdotool type --delay 20 'Hallo Welt'
menu "$win" e
wait_count Papyrant 2 || fail "question: Beenden with typed text showed no question"
xdotool key Escape
wait_count Papyrant 1 || fail "question: Escape did not close the question"
wait_idle "$app" || true
kill -0 "$app" 2>/dev/null || fail "question: the program ended after Escape"
[ ! -e "$dir/Papyrant.ini" ] || fail "question: settings written although the close was cancelled"

# Beenden again; Enter takes the default answer, Speichern, and the save dialog opens.
menu "$win" e
wait_count Papyrant 2 || fail "question: no question on the second Beenden"
xdotool key Return
wait_dialog || fail "question: Speichern opened no save dialog"
wait_idle "$app" || fail "question: the program stays busy in the save dialog"
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 10 "$dir/gerettet.txt"
xdotool key Return
wait_end "$app" || fail "question: the program did not end after saving"
[ "$(cat "$dir/gerettet.txt" 2>/dev/null)" = 'Hallo Welt' ] ||
  fail "question: saved file holds '$(cat "$dir/gerettet.txt" 2>/dev/null)'"
[ -f "$dir/Papyrant.ini" ] || fail "question: no settings written at the end"
echo "ok: question"
passed=$((passed + 1))

# ---- A folder the user may not write ----
if [ "$(id -u)" -eq 0 ]; then
  dir="$work/schreibgeschuetzt"
  mkdir -p "$dir"
  cp "$binary" "$work/papyrant"
  chmod 755 "$work/papyrant"
  printf '[Gast]\nLeft  :=7\n' >"$dir/Papyrant.ini"
  chmod 444 "$dir/Papyrant.ini"
  chmod 555 "$dir"
  (cd "$dir" && exec setpriv --reuid=65534 --regid=65534 --clear-groups \
    env -u QT_QPA_PLATFORM HOME="$work" XDG_RUNTIME_DIR= USERNAME=Gast "$work/papyrant" \
    >"$work/readonly.log" 2>&1) &
  app=$!
  pids+=($app)
  wait_count Papyrant 1 || fail "read-only: no window: $(cat "$work/readonly.log")"
  win=$(windows_named Papyrant)
  menu "$win" e
  # The error box is captioned with the program file's name, as the main window is.
  wait_count Papyrant 2 || fail "read-only: no error box: $(cat "$work/readonly.log")"
  xdotool key Return
  wait_end "$app" || fail "read-only: the program did not end after the error"
  [ "$(cat "$dir/Papyrant.ini")" = "$(printf '[Gast]\nLeft  :=7')" ] ||
    fail "read-only: settings file changed"
  echo "ok: read-only folder"
  passed=$((passed + 1))
  echo "$passed passed, 0 failed"
else
  echo "skip: read-only folder (needs root to start the program as another user)"
  echo "$passed passed, 0 failed, 1 skipped"
fi
