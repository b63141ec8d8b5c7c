#!/usr/bin/env bash
# Throws the fuzz corpora at the real program, the way such files reach it: each settings input
# as Papyrant.ini in the start folder, each codec input as the file named at start. Every run
# starts the program in a real X window (its own X server and window manager, as the real-window
# tests have), lets it read, closes its windows as the window manager's close button does
# (messages first, then the main window, which writes the settings) and counts how it ended:
# clean, with an error status, by a signal (a crash), with a sanitizer report, or hung (still
# running 20 s after the start, then killed).
#   bench/corpora.sh [-n N] BINARY [CORPUS-ROOT...]
# A corpus root holds settings/ and codec/; without one, the seed corpora in fuzz/corpus. A root
# that fuzz/run.sh kept (its KEEP-DIR) throws what a longer fuzzing run found; -n takes at most
# N inputs of each kind from each root (a start takes about 1.5 s).
# Style files are built into the program and page files are only written by it, so their corpora
# reach their readers through the fuzz targets alone.
set -euo pipefail
limit=
if [ "${1:-}" = -n ]; then
  limit=$2
  shift 2
fi
binary=$(realpath "$1")
[ -x "$binary" ] || { echo "no program at $1 (build/bin/papyrant?)"; exit 2; }
shift
here=$(cd "$(dirname "$0")/.." && pwd)
roots=("$@")
[ ${#roots[@]} -gt 0 ] || roots=("$here/fuzz/corpus")
source "$here/tests/xsession.sh"
start_x
start_wm

declare -A count
kinds=(settings codec)
outcomes=(clean error signal report hung)
for kind in "${kinds[@]}"; do
  for outcome in files "${outcomes[@]}"; do count[$kind.$outcome]=0; done
done
findings=()

# Closes the newest visible window captioned "Papyrant": a message before the main window.
close_newest() {
  local id
  id=$(xdotool search --onlyvisible --name '^Papyrant$' 2>/dev/null | sort -n | tail -n 1) || true
  [ -n "$id" ] && wmctrl -i -c "$id" 2>/dev/null || true
}

# run_one KIND FILE: one start of the program with the input in its place.
run_one() {
  local kind=$1 input=$2 dir="$work/run" app status outcome
  rm -rf "$dir"
  mkdir -p "$dir"
  local args=()
  case $kind in
  settings) cp "$input" "$dir/Papyrant.ini" ;;
  codec)
    cp "$input" "$dir/datei.txt"
    args=(datei.txt)
    ;;
  esac
  (cd "$dir" && exec env -u QT_QPA_PLATFORM USERNAME=tester "$binary" "${args[@]}" \
    >"$dir/app.log" 2>&1) &
  app=$!
  # Read: the main window is up and any message about the file has come.
  for _ in $(seq 100); do
    kill -0 "$app" 2>/dev/null || break
    [ -n "$(windows_named Papyrant)" ] && break
    sleep 0.05
  done
  sleep 0.3
  local deadline=$((SECONDS + 20))
  while kill -0 "$app" 2>/dev/null && [ $SECONDS -lt $deadline ]; do
    close_newest
    sleep 0.2
  done
  if kill -0 "$app" 2>/dev/null; then
    kill -KILL "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
    outcome=hung
  else
    status=0
    wait "$app" || status=$?
    if grep -qE 'Sanitizer|runtime error:' "$dir/app.log"; then
      outcome=report
    elif [ "$status" -gt 128 ]; then
      outcome=signal
    elif [ "$status" -ne 0 ]; then
      outcome=error
    else
      outcome=clean
    fi
  fi
  count[$kind.files]=$((count[$kind.files] + 1))
  count[$kind.$outcome]=$((count[$kind.$outcome] + 1))
  if [ "$outcome" != clean ]; then
    findings+=("$kind: $outcome (status ${status:-killed}) $input; output: $(tail -c 400 "$dir/app.log")")
  fi
}

started=$SECONDS
for root in "${roots[@]}"; do
  for kind in "${kinds[@]}"; do
    [ -d "$root/$kind" ] || continue
    taken=0
    for input in "$root/$kind"/*; do
      [ -f "$input" ] || continue
      [ -z "$limit" ] || [ "$taken" -lt "$limit" ] || break
      run_one "$kind" "$input"
      taken=$((taken + 1))
    done
  done
done

echo "Corpora thrown at $binary from: ${roots[*]}"
printf '%-10s %6s %6s %6s %7s %7s %5s\n' corpus files clean error signal report hung
for kind in "${kinds[@]}"; do
  printf '%-10s %6d %6d %6d %7d %7d %5d\n' "$kind" "${count[$kind.files]}" \
    "${count[$kind.clean]}" "${count[$kind.error]}" "${count[$kind.signal]}" \
    "${count[$kind.report]}" "${count[$kind.hung]}"
done
echo "time: $((SECONDS - started)) s"
for f in "${findings[@]}"; do echo "not clean: $f"; done
[ ${#findings[@]} -eq 0 ]
