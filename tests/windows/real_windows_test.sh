#!/usr/bin/env bash
# The real Papyrant.exe from the Windows zip, under Wine on an X server of its own with a window
# manager, driven from the keyboard as a person would:
#  - started with a UTF-16 LE file: the window "Papyrant" appears, Datei > Speichern writes the
#    file back byte for byte; the Info dialog opens; typed text makes Beenden ask first; at the
#    end Papyrant.ini is in the start folder with the user's section and its five keys;
#  - a new document: Speichern opens the native save dialog, a typed name saves the text there;
#  - started maximised (start /max): the start state reaches the window;
#  - the session ends with typed text: the question comes; Abbrechen keeps the program, Nicht
#    speichern ends it without touching the file or writing the settings;
#  - killed with typed text: the next start offers the text back, and it is restored unsaved.
#   real_windows_test.sh ZIP
set -euo pipefail
zip=$(realpath "$1")
source "$(dirname "$0")/../xsession.sh"
passed=0

wine=
for w in /usr/lib/wine/wine64 "$(command -v wine64 || true)"; do
  if [ -n "$w" ] && [ -x "$w" ]; then wine=$w; break; fi
done
[ -n "$wine" ] || fail "needs the Debian package wine64"
export WINEPREFIX="$work/wine" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine_cleanup() { timeout 30 "$(dirname "$wine")/wineserver" -k 2>/dev/null || true; cleanup; }
trap wine_cleanup EXIT

(cd "$work" && cmake -E tar xf "$zip") || fail "cannot unpack $zip"
exe=$(ls "$work"/Papyrant-*/Papyrant.exe)
windows_path() { local p; p=$(realpath -m "$1"); echo "Z:${p//\//\\}"; }

start_x
start_wm
# The prefix is made before the clock of any case starts.
"$wine" wineboot -i >"$work/wineboot.log" 2>&1 || true
"$(dirname "$wine")/wineserver" -w 2>/dev/null || true
# The name Wine gives the user, which names the settings section.
user=$(USERNAME=Gast "$wine" cmd /c 'echo %USERNAME%' 2>/dev/null | tr -d '\r\n')
[ -n "$user" ] || fail "Wine reports no user name"

hex() { od -An -tx1 -v | tr -d ' \n'; }

# The active window is another than the main window: a dialog (Wine's file dialogs have no
# caption).
dialog_active() {
  local id
  id=$(xdotool getactivewindow 2>/dev/null) || return 1
  [ "$id" != "$win" ]
}

# Starts the program in $dir as the user Gast with the given arguments; its output goes to
# $dir/$log (app.log unless set). Sets $app.
log=app.log
start_program() {
  (cd "$dir" && exec env -u QT_QPA_PLATFORM USERNAME=Gast "$wine" "$@" >"$dir/$log" 2>&1) &
  app=$!
  pids+=($app)
}

# Starts the program and waits until its one window has settled and has the keys. Sets $win.
start_window() {
  local what=$1
  shift
  start_program "$exe" "$@"
  wait_count Papyrant 1 || fail "$what: no window"
  win=$(windows_named Papyrant)
  wait_idle "$app" || true
  activate "$win"
}

# ---- A UTF-16 LE file given on the command line ----
dir="$work/start"
mkdir -p "$dir"
# "Grüße €\r\nZeile 2" in UTF-16 LE with its mark.
printf '\xff\xfeG\x00r\x00\xfc\x00\xdf\x00e\x00 \x00\xac\x20\r\x00\n\x00Z\x00e\x00i\x00l\x00e\x00 \x002\x00' \
  >"$dir/brief.txt"
original=$(hex <"$dir/brief.txt")
start_program "$exe" brief.txt
# The first start in a new prefix also loads every library once: it may take longer.
poll $((wait_limit * 3)) count_is Papyrant 1 ||
  fail "file: no window titled Papyrant: $(tail -n 5 "$dir/app.log")"
win=$(windows_named Papyrant)
wait_idle "$app" || true
[ "$(windows_named Papyrant | grep -c .)" = 1 ] || fail "file: a message appeared at start"
echo "ok: the window titled Papyrant appears"
passed=$((passed + 1))

stamp() { stat -c '%i %y' "$dir/brief.txt"; }
stamp_changed() { [ "$(stamp)" != "$before" ]; }
before=$(stamp)
menu "$win" s
poll "$wait_limit" stamp_changed || fail "file: Speichern wrote nothing"
[ "$(hex <"$dir/brief.txt")" = "$original" ] ||
  fail "file: Speichern changed the bytes: $(hex <"$dir/brief.txt")"
[ -z "$(ls "$dir" | grep -v '^brief.txt$\|^app.log$')" ] || fail "file: other files written: $(ls "$dir")"
echo "ok: the file given at start is saved back byte for byte"
passed=$((passed + 1))

# Hilfe > Info, by its access key; Enter closes it.
activate "$win"
before=$(windows_of "$app")
xdotool key --clearmodifiers alt+h
poll "$wait_limit" more_windows "$app" "$before" || fail "about: the menu Hilfe did not open"
xdotool key Return
wait_count Info 1 || fail "about: the Info dialog did not open"
xdotool key Return
wait_count Info 0 || fail "about: Enter did not close the Info dialog"
echo "ok: the Info dialog opens and closes"
passed=$((passed + 1))

# Typed text: Beenden asks; Escape keeps the window; Beenden again, "Nicht speichern" ends.
activate "$win"
xdotool key --clearmodifiers ctrl+End
xdotool type --delay 20 'x'
menu "$win" e
wait_count Papyrant 2 || fail "question: Beenden with typed text showed no question"
xdotool key Escape
wait_count Papyrant 1 || fail "question: Escape did not close the question"
kill -0 "$app" 2>/dev/null || fail "question: the program ended after Escape"
[ ! -e "$dir/Papyrant.ini" ] || fail "question: settings written although the close was cancelled"
menu "$win" e
wait_count Papyrant 2 || fail "question: no question on the second Beenden"
# Speichern is the default; the next button is Nicht speichern.
xdotool key Tab space
wait_end "$app" || fail "question: the program did not end after Nicht speichern"
[ "$(hex <"$dir/brief.txt")" = "$original" ] || fail "question: Nicht speichern changed the file"
echo "ok: typed text makes Beenden ask; Nicht speichern keeps the file"
passed=$((passed + 1))

ini=$(tr -d '\r' <"$dir/Papyrant.ini" 2>/dev/null) || fail "settings: no Papyrant.ini in the start folder"
grep -qx "\[$user\]" <<<"$ini" || fail "settings: no section [$user]: $ini"
for key in 'Left  :=' 'Top   :=' 'Height:=' 'Width :=' 'Color :='; do
  grep -q "^$key-\?[0-9]\+\$" <<<"$ini" || fail "settings: no key '$key' with a number: $ini"
done
echo "ok: Papyrant.ini in the start folder holds [$user] and its five keys"
passed=$((passed + 1))

# ---- A new document: Speichern opens the native save dialog ----
dir="$work/neu"
mkdir -p "$dir"
start_window dialog
xdotool type --delay 20 'Hallo Welt'
menu "$win" s
poll "$wait_limit" more_windows "$app" 1 || fail "dialog: Speichern opened no save dialog"
# The dialog takes the keys once it is the active window and has settled.
poll "$wait_limit" dialog_active || fail "dialog: the save dialog did not become active"
wait_idle "$app" || true
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 10 "$(windows_path "$dir/gespeichert.txt")"
xdotool key Return
poll "$wait_limit" test -s "$dir/gespeichert.txt" || true
[ "$(cat "$dir/gespeichert.txt" 2>/dev/null)" = 'Hallo Welt' ] ||
  fail "dialog: the saved file holds '$(cat "$dir/gespeichert.txt" 2>/dev/null)'"
menu "$win" e
wait_end "$app" || fail "dialog: the program did not end after Beenden"
echo "ok: the native save dialog saves under the typed name"
passed=$((passed + 1))

# ---- Started maximised, as a shortcut set to "Maximiert" starts it ----
dir="$work/maximiert"
mkdir -p "$dir"
start_program start /wait /max "$(windows_path "$exe")"
starter=$app
wait_count Papyrant 1 || fail "maximised: no window"
win=$(windows_named Papyrant)
maximized() {
  local state
  state=$(xprop -id "$win" _NET_WM_STATE 2>/dev/null || true)
  [[ $state == *MAXIMIZED_HORZ* && $state == *MAXIMIZED_VERT* ]]
}
poll "$wait_limit" maximized ||
  fail "maximised: the window is not maximised: $(xprop -id "$win" _NET_WM_STATE 2>/dev/null)"
app=$(xdotool getwindowpid "$win")
menu "$win" e
wait_end "$starter" || fail "maximised: the program did not end after Beenden"
echo "ok: started maximised, the window opens maximised"
passed=$((passed + 1))


# ---- The session ends: Wine's end of session asks every program, as Windows does ----
dir="$work/ende"
mkdir -p "$dir"
printf 'alt\r\n' >"$dir/ende.txt"
original=$(hex <"$dir/ende.txt")
start_window session ende.txt
xdotool key --clearmodifiers ctrl+End
xdotool type --delay 20 'neu'
# The question, answered in its own window: Wine may show a window of its own meanwhile.
answer_question() {
  local question
  wait_count Papyrant 2 || fail "session: $1: the end of the session asked nothing"
  question=$(windows_named Papyrant | grep -vx "$win")
  activate "$question"
  xdotool key $2
}
"$wine" wineboot --end-session >"$dir/end1.log" 2>&1 &
ender=$!
pids+=($ender)
answer_question Abbrechen Escape
wait_end "$ender" || fail "session: the cancelled end did not come back"
wait_count Papyrant 1 || fail "session: the question stayed after Abbrechen"
kill -0 "$app" 2>/dev/null || fail "session: the program ended although Abbrechen kept the session"
echo "ok: the end of the session asks for the typed text; Abbrechen keeps the program"
passed=$((passed + 1))

"$wine" wineboot --end-session >"$dir/end2.log" 2>&1 &
ender=$!
pids+=($ender)
answer_question "Nicht speichern" "Tab space"
wait_end "$app" || fail "session: the program did not end after Nicht speichern"
wait_end "$ender" || fail "session: the end of the session did not finish"
[ "$(hex <"$dir/ende.txt")" = "$original" ] || fail "session: Nicht speichern changed the file"
[ ! -e "$dir/Papyrant.ini" ] || fail "session: settings written although the session ended"
echo "ok: Nicht speichern at the end of the session ends the program; file and settings untouched"
passed=$((passed + 1))

# ---- Killed with typed text: the next start offers it back ----
# Wine soon gives the next program the number of the killed one: the journal's lock must still
# count as left behind.
dir="$work/absturz"
mkdir -p "$dir"
start_window crash
xdotool type --delay 20 'Gerettet'
journal_written() {
  find "$WINEPREFIX/drive_c/users" -path '*Papyrant/journal/*.journal' -size +0 2>/dev/null | grep -q .
}
poll "$wait_limit" journal_written || fail "crash: no journal was written"
sleep 1
kill -9 "$app"
wait_end "$app" || fail "crash: the program was not killed"
wait_count Papyrant 0 || fail "crash: the window stayed"
log=app2.log start_program "$exe"
wait_count Papyrant 2 || fail "crash: the next start offered nothing back"
question=$(windows_named Papyrant | tail -n 1)
activate "$question"
# Wiederherstellen is the default.
xdotool key Return
wait_count Papyrant 1 || fail "crash: the question stayed"
win=$(windows_named Papyrant)
wait_idle "$app" || true
# The restored text is unsaved: Beenden asks for it.
menu "$win" e
wait_count Papyrant 2 || fail "crash: the restored text was not kept as unsaved"
xdotool key Tab space
wait_end "$app" || fail "crash: the program did not end after Nicht speichern"
journal_written && fail "crash: a journal remained after Nicht speichern"
echo "ok: killed with typed text, the next start offers it back and restores it"
passed=$((passed + 1))

echo "$passed passed, 0 failed"
