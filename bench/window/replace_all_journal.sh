#!/usr/bin/env bash
# Alle ersetzen in a large log with the real program on a real X server, then a kill -9: prints
# the time from the click until the journal of the replacements is on the disk (the journal file
# appears only once its base and the replacements are synced), its size, and whether the next
# start gives back the replaced text (saved and compared with sed's).
#
#   bench/window/replace_all_journal.sh PAPYRANT [MEGABYTES] [KILL-AFTER-SECONDS]
# (defaults: 100 MB, 1.5 s)
set -euo pipefail
binary=$(realpath "$1")
megabytes=${2:-100}
kill_after=${3:-1.5}
source "$(dirname "$0")/../../tests/xsession.sh"
start_x
start_wm

now_ms() { date +%s%3N; }
journals() { find "$XDG_DATA_HOME" -name '*.journal' 2>/dev/null | sort; }
dir="$work/run"
mkdir -p "$dir"
log="$dir/protokoll.log"
# Lines of 100 bytes, one "Fehler" in each.
awk -v n=$((megabytes * 1024 * 1024 / 100)) 'BEGIN {
  for (i = 0; i < n; i++)
    printf "2026-12-18 03:%02d:%02d worker-%02d Anfrage %07d: Fehler beim Lesen, neuer Versuch in 5 s ...\n",
      (i / 60) % 60, i % 60, i % 32, i }' >"$log"
sed 's/Fehler/Problem/g' "$log" >"$work/expected.log"
echo "log: $(stat -c %s "$log") bytes, $(grep -c Fehler "$log") matches"

start() {
  (cd "$dir" && exec env -u QT_QPA_PLATFORM "$binary" "$@" >>"$dir/app.log" 2>&1) &
  app=$!
  pids+=($app)
}
# Opens the log, replaces every "Fehler" by "Problem" through the dialog; $start_ms is the click.
replace_all() {
  start protokoll.log
  wait_count Papyrant 1 || fail "no window: $(cat "$dir/app.log")"
  win=$(windows_named Papyrant)
  poll 120 wait_idle "$app" || fail "the load did not end"
  activate "$win"
  xdotool key --clearmodifiers ctrl+h
  wait_dialog || fail "no Ersetzen dialog"
  xdotool type --delay 20 Fehler
  xdotool key --clearmodifiers alt+d
  xdotool type --delay 20 Problem
  [ -z "$(journals)" ] || fail "a journal before any change: $(journals)"
  start_ms=$(now_ms)
  xdotool key --clearmodifiers alt+a
}
crash() {
  kill -KILL "$app"
  wait "$app" 2>/dev/null || true
}

# The time until the journal is there.
replace_all
until [ -n "$(journals)" ]; do
  [ $(($(now_ms) - start_ms)) -lt 60000 ] || fail "no journal within 60 s"
  sleep 0.01
done
echo "Alle ersetzen to the journal on the disk: $(($(now_ms) - start_ms)) ms ($(stat -c %s "$(journals)") bytes)"
poll 60 wait_idle "$app" || true
crash
rm -rf "${XDG_DATA_HOME:?}"

# Killed after $kill_after s: the next start gives the replacements back.
replace_all
sleep "$kill_after"
crash
echo "killed ${kill_after} s after the click; journal: $(stat -c %s "$(journals)" 2>/dev/null || echo none) bytes"

start
wait_count Papyrant 2 || fail "no recovery question: $(cat "$dir/app.log")"
xdotool key Return # Wiederherstellen
wait_count Papyrant 1 || fail "the question stayed"
win=$(windows_named Papyrant)
poll 120 wait_idle "$app" || fail "the recovery did not end"
menu "$win" s # named: Speichern writes the file again
poll 120 cmp -s "$log" "$work/expected.log" || fail "the saved file is not sed's result"
echo "recovered after the kill and saved: equal to sed's result"
menu "$win" e
wait_end "$app" || fail "the program did not end"
