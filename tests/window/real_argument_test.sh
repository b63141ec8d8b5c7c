#!/usr/bin/env bash
# The real program in a real X window, started with a file as a desktop's "open with" starts it:
#  - a UTF-16 LE file named relative to the start folder opens: Datei > Speichern writes it back
#    byte for byte, and after an edit at its end writes the original bytes and the edit;
#  - a missing file: the open message appears, and after it the window stays, untitled.
set -euo pipefail
binary=$1
source "$(dirname "$0")/../xsession.sh"
passed=0
start_x
start_wm

# Waits until the file's bytes (as hex) are $2.
wait_bytes() {
  for _ in $(seq 100); do
    [ "$(od -An -tx1 -v "$1" | tr -d ' \n')" = "$2" ] && return 0
    sleep 0.1
  done
  return 1
}

hex() { od -An -tx1 -v | tr -d ' \n'; }

# ---- A UTF-16 LE file named relative to the start folder ----
dir="$work/start"
mkdir -p "$dir/Briefe"
# "Grüße €\r\nZeile 2" in UTF-16 LE with its mark.
printf '\xff\xfeG\x00r\x00\xfc\x00\xdf\x00e\x00 \x00\xac\x20\r\x00\n\x00Z\x00e\x00i\x00l\x00e\x00 \x002\x00' \
  >"$dir/Briefe/brief.txt"
original=$(hex <"$dir/Briefe/brief.txt")
(cd "$dir" && exec env -u QT_QPA_PLATFORM USERNAME=Gast "$binary" Briefe/brief.txt \
  >"$dir/app.log" 2>&1) &
app=$!
pids+=($app)
wait_count Papyrant 1 || fail "file: no window: $(cat "$dir/app.log")"
win=$(windows_named Papyrant)
wait_idle "$app" || fail "file: the program stays busy after start"
# No message box came up: only the main window carries the caption.
[ "$(windows_named Papyrant | grep -c .)" = 1 ] || fail "file: a message appeared at start"
# A save replaces the file: another file (inode) and a new time, to the nanosecond. (Touching
# the file instead would be a change by another program, which Save asks about.)
stamp() { stat -c '%i %y' "$dir/Briefe/brief.txt"; }
before=$(stamp)
menu "$win" s
for _ in $(seq 100); do
  [ "$(stamp)" != "$before" ] && break
  sleep 0.1
done
[ "$(stamp)" != "$before" ] ||
  fail "file: Speichern wrote nothing (no dialog expected: the document has its name)"
[ "$(hex <"$dir/Briefe/brief.txt")" = "$original" ] ||
  fail "file: Speichern changed the bytes: $(hex <"$dir/Briefe/brief.txt")"
echo "ok: the file named at start is saved back byte for byte"
passed=$((passed + 1))

activate "$win"
xdotool key --clearmodifiers ctrl+End
xdotool type --delay 20 '!x'
menu "$win" s
wait_bytes "$dir/Briefe/brief.txt" "${original}21007800" ||
  fail "file: after the edit the file holds $(hex <"$dir/Briefe/brief.txt")"
[ -z "$(ls "$dir/Briefe" | grep -v '^brief.txt$')" ] || fail "file: other files written"
menu "$win" e
wait_end "$app" || fail "file: the program did not end"
echo "ok: the edit is saved after the original text, in UTF-16 LE"
passed=$((passed + 1))

# ---- A missing file ----
dir="$work/fehlt"
mkdir -p "$dir"
(cd "$dir" && exec env -u QT_QPA_PLATFORM USERNAME=Gast "$binary" gibtsnicht.txt \
  >"$dir/app.log" 2>&1) &
app=$!
pids+=($app)
# The main window and the error box, captioned with the program's name.
wait_count Papyrant 2 || fail "missing: no message: $(cat "$dir/app.log")"
xdotool key Return
wait_count Papyrant 1 || fail "missing: the message did not close"
wait_idle "$app" || true
kill -0 "$app" 2>/dev/null || fail "missing: the program ended"
win=$(windows_named Papyrant)
activate "$win"
xdotool type --delay 20 'neu'
menu "$win" s
# Untitled: Speichern asks for a name in the save dialog.
wait_dialog || fail "missing: the document is not untitled (no save dialog)"
xdotool key Escape
for _ in $(seq 100); do [ "$(windows_of "$app")" -le 1 ] && break; sleep 0.05; done
[ "$(windows_of "$app")" -le 1 ] || fail "missing: Escape did not close the save dialog"
kill "$app" 2>/dev/null || true
[ ! -e "$dir/gibtsnicht.txt" ] || fail "missing: the missing file was made"
echo "ok: a missing file is reported and the window stays, untitled"
passed=$((passed + 1))
echo "$passed passed, 0 failed"
