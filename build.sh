#!/usr/bin/env bash
# Set-up, build and start in one step on a fresh Debian machine.
#   ./build.sh run    installs what is missing, builds and starts the editor
#   ./build.sh test   installs what is missing, builds and runs the whole test suite, runs it
#                     again under the sanitizers, the Windows layer's tests under Wine, then
#                     the fuzz targets for a bounded time
set -euo pipefail
cd "$(dirname "$0")"

install_packages() {
  local missing=()
  while read -r pkg; do
    [ -z "$pkg" ] || [[ $pkg == \#* ]] && continue
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done <scripts/debian-packages.txt
  [ ${#missing[@]} -eq 0 ] && return
  echo "Installing: ${missing[*]}"
  local sudo=
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}

build() {
  cmake --preset default
  cmake --build --preset default
}

declare -A background=()
logs=

# Runs a command in the background, its output kept for `finish`; one that is still running
# when the script stops early is stopped, and what it printed so far is shown.
in_background() {
  if [ -z "$logs" ]; then
    logs=$(mktemp -d)
    trap stop_background EXIT
  fi
  local name=$1
  shift
  "$@" >"$logs/$name.log" 2>&1 &
  background[$name]=$!
}

stop_background() {
  for name in "${!background[@]}"; do
    if kill "${background[$name]}" 2>/dev/null; then
      echo "--- $name, stopped:"
      cat "$logs/$name.log"
    fi
  done
  rm -rf "$logs"
}

# Waits for a command started by `in_background`, prints its output and fails when it failed.
finish() {
  local status=0
  wait "${background[$1]}" || status=$?
  unset "background[$1]"
  cat "$logs/$1.log"
  return $status
}

case "${1:-}" in
  run)
    install_packages
    build
    exec build/bin/papyrant
    ;;
  test)
    install_packages
    build
    # A suite spends most of its time waiting for windows and processes, so each runs while the
    # next build compiles; its report is printed when it ends.
    in_background default-suite ctest --preset default
    # The same suite again, built with AddressSanitizer and UndefinedBehaviorSanitizer.
    cmake --preset sanitize
    cmake --build --preset sanitize
    finish default-suite
    in_background sanitize-suite ctest --preset sanitize
    # The Windows calls beneath the Qt code, cross-compiled and run under Wine.
    tests/windows/run_wine_test.sh build/windows
    # Every reader of outside input meets generated input for a bounded time.
    cmake --preset fuzz
    cmake --build --preset fuzz
    finish sanitize-suite
    fuzz/run.sh build-fuzz 40
    ;;
  *)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
