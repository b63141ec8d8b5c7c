#!/usr/bin/env bash
# The clipboard between processes on a real X server: Papyrant copies a few megabytes (the
# clipboard holds its blocks, no copy of the text), another process pastes them byte for byte,
# also after the text was edited, and gets a selection made by keys as the X selection; once Papyrant has ended without a clipboard manager on the
# display, nothing is left to paste, as with any Qt program.
set -euo pipefail
binary=$1
reader=$2
source "$(dirname "$0")/../xsession.sh"
start_x
start_wm

dir="$work/kopie"
mkdir -p "$dir"
for i in $(seq 60000); do printf 'Zeile %d mit Umlauten äöü und ß\n' "$i"; done >"$dir/text.txt"
expected="$(stat -c %s "$dir/text.txt") $(md5sum <"$dir/text.txt" | cut -d' ' -f1)"
(cd "$dir" && exec env -u QT_QPA_PLATFORM USERNAME=Gast "$binary" text.txt >"$dir/app.log" 2>&1) &
app=$!
pids+=($app)
wait_count Papyrant 1 || fail "no window"
win=$(windows_named Papyrant)
activate "$win"
wait_idle "$app" || fail "the program stays busy after start"
xdotool key --clearmodifiers ctrl+a ctrl+c
wait_idle "$app" || true
got=$(env -u QT_QPA_PLATFORM "$reader")
[ "$got" = "$expected" ] || fail "pasted while it runs: '$got', expected '$expected'"
echo "ok: pasted by another process"
# Selected by keys, as by the mouse: the X selection, for a middle-button paste elsewhere.
got=$(env -u QT_QPA_PLATFORM "$reader" --selection)
[ "$got" = "$expected" ] || fail "X selection after Strg+A: '$got', expected '$expected'"
xdotool key --clearmodifiers ctrl+Home shift+Right shift+Right shift+Right shift+Right shift+Right
wait_idle "$app" || true
got=$(env -u QT_QPA_PLATFORM "$reader" --selection)
[ "$got" = "5 $(printf Zeile | md5sum | cut -d' ' -f1)" ] || fail "X selection after Umschalt+Rechts: '$got'"
echo "ok: a selection by keys is the X selection"

# Edited after the copy: the clipboard still gives the text as copied.
xdotool key --clearmodifiers ctrl+Home Delete Delete
xdotool type --delay 20 'neu'
wait_idle "$app" || true
got=$(env -u QT_QPA_PLATFORM "$reader")
[ "$got" = "$expected" ] || fail "pasted after an edit: '$got', expected '$expected'"
echo "ok: the copied text, not the edited one"

# Ended (the question about the edit answered Nicht speichern): with no clipboard manager to take
# the text over, the clipboard is empty.
menu "$win" e
wait_count Papyrant 2 || fail "no question on Beenden"
xdotool key --clearmodifiers alt+n
wait_end "$app" || fail "the program did not end"
got=$(env -u QT_QPA_PLATFORM "$reader")
[ "$got" = "0 -" ] || fail "after the end: '$got'"
echo "ok: nothing to paste once it has ended"
echo "4 passed, 0 failed"
