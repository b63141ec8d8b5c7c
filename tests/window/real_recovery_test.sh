#!/usr/bin/env bash
# The real program in a real X window, killed as a crash or a power cut kills it, then started
# again in the same folder:
#  - untitled and a UTF-16 BE file: the start asks, Wiederherstellen gives back the text, the
#    name and the encoding, and Speichern writes the bytes a careful editor would;
#  - Verwerfen removes the journal; Später (Escape) keeps it for the next start;
#  - a clean end, Nicht speichern and a save leave no journal; only reading writes none at all;
#  - two instances: only the dead one's journal is offered;
#  - two dead journals: the newer goes into the window, the older is offered in a window of its
#    own that the program starts, and each window saves its own text;
#  - a file named at a start that restores other work opens in a window of its own;
#  - a file where the journal folder should be: one box, and editing and saving go on.
set -euo pipefail
binary=$1
source "$(dirname "$0")/../xsession.sh"
passed=0
start_x
start_wm

hex() { od -An -tx1 -v | tr -d ' \n'; }
journals() { find "$XDG_DATA_HOME" -name '*.journal' 2>/dev/null | sort; }
ok() { echo "ok: $*"; passed=$((passed + 1)); }

# Starts the program in $dir with the arguments given; $app is its process, $win its window.
start() {
  (cd "$dir" && exec env -u QT_QPA_PLATFORM USERNAME=Gast "$binary" "$@" >>"$dir/app.log" 2>&1) &
  app=$!
  pids+=($app)
}
main_window() {
  wait_count Papyrant 1 || fail "$case: no window: $(cat "$dir/app.log")"
  win=$(windows_named Papyrant)
  wait_idle "$app" || fail "$case: the program stays busy"
}
# A second instance beside the running one, whose window is $1: waits for its window.
second_window() {
  start
  wait_count Papyrant 2 || fail "$case: no second window"
  win=$(windows_named Papyrant | grep -v "^$1\$")
  wait_idle "$app" || true
}
# The start's question: the main window and the box.
expect_question() {
  wait_count Papyrant 2 || fail "$case: no recovery question: $(cat "$dir/app.log")"
  wait_idle "$app" || true
}
type_text() {
  activate "$win"
  xdotool key --clearmodifiers ctrl+End
  xdotool type --delay 20 "$1"
}
# Killed two seconds after the last key: no close, no question, nothing saved.
crash() {
  sleep 2
  kill -KILL "$app"
  wait "$app" 2>/dev/null || true # bash reports the kill on its standard error
}
# The main window of the process $1 (the search must match both, not either).
window_of() { xdotool search --all --onlyvisible --pid "$1" --name '^Papyrant$' | head -1; }
# Speichern in $win of $app, which asks for a name: the dialog gets the path $1.
save_as() {
  menu "$win" s
  wait_dialog || fail "$case: Speichern opened no save dialog"
  wait_idle "$app" || true
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 10 "$1"
  xdotool key Return
}
# Waits until the file's bytes (as hex) are $2.
wait_bytes() {
  for _ in $(seq 100); do
    [ "$(hex <"$1" 2>/dev/null)" = "$2" ] && return 0
    sleep 0.1
  done
  return 1
}
wait_no_journal() {
  for _ in $(seq 50); do [ -z "$(journals)" ] && return 0; sleep 0.1; done
  return 1
}
new_case() {
  case=$1
  dir="$work/$case"
  mkdir -p "$dir"
  export XDG_DATA_HOME="$work/$case-data"
}

# ---- Untitled: killed, restored, saved ----
new_case untitled
start
main_window
type_text 'Hallo Welt'
xdotool key Return
xdotool type --delay 20 'zweite Zeile'
crash
[ "$(journals | grep -c .)" = 1 ] || fail "$case: no journal after the kill"
[ "$(stat -c %a "$(journals)")" = 600 ] || fail "$case: journal readable by others"
start
expect_question
xdotool key Return # Wiederherstellen is the default
wait_count Papyrant 1 || fail "$case: the question stayed"
main_window
save_as "$dir/gerettet.txt" # untitled: Speichern asks for a name
wait_bytes "$dir/gerettet.txt" "$(printf 'Hallo Welt\nzweite Zeile' | hex)" ||
  fail "$case: saved file holds '$(cat "$dir/gerettet.txt" 2>/dev/null)'"
wait_no_journal || fail "$case: the journal stayed after Speichern: $(journals)"
menu "$win" e # saved: ends without a question
wait_end "$app" || fail "$case: the program did not end"
[ -z "$(journals)" ] || fail "$case: journal left after the end"
ok "untitled text restored after a kill, saved, journal gone"

# ---- A UTF-16 BE file: killed, restored before the file named again opens, saved ----
new_case utf16be
# "Grüße\r\nZeile 2" in UTF-16 BE with its mark.
printf '\xfe\xff\x00G\x00r\x00\xfc\x00\xdf\x00e\x00\r\x00\n\x00Z\x00e\x00i\x00l\x00e\x00 \x002' \
  >"$dir/brief.txt"
original=$(hex <"$dir/brief.txt")
start brief.txt
main_window
type_text '!x'
crash
start brief.txt
expect_question
xdotool key Return
main_window
menu "$win" s # named: no dialog
wait_bytes "$dir/brief.txt" "${original}00210078" ||
  fail "$case: saved bytes $(hex <"$dir/brief.txt")"
wait_no_journal || fail "$case: the journal stayed after Speichern"
menu "$win" e
wait_end "$app" || fail "$case: the program did not end"
ok "UTF-16 BE file restored with its name and encoding, saved as UTF-16 BE"

# ---- Verwerfen and Später ----
for answer in verwerfen spaeter; do
  new_case "$answer"
  start
  main_window
  type_text 'weg oder spaeter'
  crash
  start
  expect_question
  if [ "$answer" = verwerfen ]; then xdotool key --clearmodifiers alt+v; else xdotool key Escape; fi
  wait_count Papyrant 1 || fail "$case: the question stayed"
  main_window
  menu "$win" e # nothing restored: an empty, unmodified document ends without a question
  wait_end "$app" || fail "$case: the program did not end"
  if [ "$answer" = verwerfen ]; then
    [ -z "$(journals)" ] || fail "$case: journal kept: $(journals)"
  else
    [ "$(journals | grep -c .)" = 1 ] || fail "$case: journal not kept"
    start
    expect_question # offered again
    xdotool key --clearmodifiers alt+v
    wait_count Papyrant 1 || fail "$case: the second question stayed"
    main_window
    menu "$win" e
    wait_end "$app" || fail "$case: the program did not end"
    [ -z "$(journals)" ] || fail "$case: journal kept after Verwerfen"
  fi
  ok "$answer"
done

# ---- No journal after a chosen end; none at all for reading ----
new_case clean
printf 'nur lesen\n' >"$dir/lesen.txt"
start lesen.txt
main_window
sleep 1
menu "$win" e
wait_end "$app" || fail "$case: reading: the program did not end"
[ ! -e "$XDG_DATA_HOME" ] || fail "$case: reading wrote $(find "$XDG_DATA_HOME")"
start
main_window
type_text 'nicht speichern'
sleep 1.5
[ "$(journals | grep -c .)" = 1 ] || fail "$case: no journal while typing"
menu "$win" e
wait_count Papyrant 2 || fail "$case: no question at the end"
xdotool key --clearmodifiers alt+n # Nicht speichern
wait_end "$app" || fail "$case: the program did not end"
[ -z "$(journals)" ] || fail "$case: journal left after Nicht speichern: $(journals)"
ok "reading writes nothing; Nicht speichern leaves no journal"

# ---- Two instances: only the dead one's journal is offered ----
new_case two
start
main_window
live=$app
live_win=$win
type_text 'ich lebe'
second_window "$live_win"
type_text 'ich sterbe'
crash
sleep 1
[ "$(journals | grep -c .)" = 2 ] || fail "$case: expected two journals: $(journals)"
start
wait_count Papyrant 3 || fail "$case: no question for the dead journal"
wait_idle "$app" || true
xdotool key --clearmodifiers alt+v
wait_count Papyrant 2 || fail "$case: a second question (the live instance's journal?)"
[ "$(journals | grep -c .)" = 1 ] || fail "$case: the live journal went: $(journals)"
kill -0 "$live" || fail "$case: the live instance ended"
kill -KILL "$app" "$live"
ok "two instances"

# ---- Two dead journals: the second gets a window of its own ----
new_case further
start
main_window
older=$app
older_win=$win
type_text 'aeltere Arbeit'
second_window "$older_win"
type_text 'neuere Arbeit'
sleep 2
kill -KILL "$older" "$app"
wait "$older" "$app" 2>/dev/null || true
[ "$(journals | grep -c .)" = 2 ] || fail "$case: expected two journals: $(journals)"
start
expect_question
xdotool key Return # the newer one
# Restored here; the program starts once more for the older one, which asks in its own window.
wait_count Papyrant 3 || fail "$case: no window for the second journal: $(cat "$dir/app.log")"
second=$(pgrep -n -f -- "^$binary --wiederherstellen\$") || fail "$case: no process for the second journal"
pids+=($second)
[ "$second" != "$app" ] || fail "$case: the second journal was offered in the first window"
wait_idle "$second" || true
xdotool key Return
wait_count Papyrant 2 || fail "$case: the second question stayed"
first=$app
# Each window saves what it got back.
for which in first second; do
  app=${!which}
  win=$(window_of "$app")
  wait_idle "$app" || true
  save_as "$dir/$which.txt"
done
wait_bytes "$dir/first.txt" "$(printf 'neuere Arbeit' | hex)" ||
  fail "$case: the first window saved '$(cat "$dir/first.txt" 2>/dev/null)'"
wait_bytes "$dir/second.txt" "$(printf 'aeltere Arbeit' | hex)" ||
  fail "$case: the second window saved '$(cat "$dir/second.txt" 2>/dev/null)'"
wait_no_journal || fail "$case: journals left after both saves: $(journals)"
for which in first second; do
  app=${!which}
  win=$(window_of "$app")
  menu "$win" e
  wait_end "$app" || fail "$case: the $which window did not end"
done
ok "two dead journals: one restored here, the other in a window of its own"

# ---- Another file named at the start that restores work: it opens in a window of its own ----
new_case other-file
start
main_window
type_text 'ungesicherte Arbeit'
crash
printf 'Liste\r\n' >"$dir/liste.txt"
start liste.txt
expect_question
xdotool key Return
first=$app
wait_count Papyrant 2 || fail "$case: no window for the file named: $(cat "$dir/app.log")"
second=$(pgrep -n -f -- "^$binary -- $dir/liste.txt\$") || fail "$case: no process for the file named"
pids+=($second)
app=$second
poll "$wait_limit" more_windows "$app" 0 || fail "$case: the second process shows no window"
wait_idle "$app" || true
win=$(window_of "$app")
type_text 'neu'
menu "$win" s # named: no dialog
wait_bytes "$dir/liste.txt" "$(printf 'Liste\r\nneu' | hex)" ||
  fail "$case: the second window saved '$(cat "$dir/liste.txt")'"
app=$first
win=$(window_of "$app")
save_as "$dir/gerettet.txt" # untitled: the restored work asks for a name
wait_bytes "$dir/gerettet.txt" "$(printf 'ungesicherte Arbeit' | hex)" ||
  fail "$case: the first window saved '$(cat "$dir/gerettet.txt" 2>/dev/null)'"
for app in $first $second; do
  win=$(window_of "$app")
  menu "$win" e
  wait_end "$app" || fail "$case: a window did not end"
done
ok "a file named at a start that restored other work: opened in a window of its own"

# ---- A file where the journal folder should be ----
new_case blocked
mkdir -p "$XDG_DATA_HOME"
printf 'kein Ordner' >"$XDG_DATA_HOME/Papyrant"
start
main_window
type_text 't' # the box comes at the first change
wait_count Papyrant 2 || fail "$case: no box about the journal"
xdotool key Return
wait_count Papyrant 1 || fail "$case: the box stayed"
main_window
type_text 'rotzdem weiter'
sleep 1.5
[ "$(windows_named Papyrant | grep -c .)" = 1 ] || fail "$case: the box came again"
save_as "$dir/trotzdem.txt"
wait_bytes "$dir/trotzdem.txt" "$(printf 'trotzdem weiter' | hex)" || fail "$case: save failed"
menu "$win" e
wait_end "$app" || fail "$case: the program did not end"
ok "unusable journal folder: one box, editing and saving go on"

echo "$passed passed, 0 failed"
