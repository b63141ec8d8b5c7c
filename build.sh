#!/usr/bin/env bash
# Set-up, build and start in one step on a fresh Debian machine.
#   ./build.sh run    installs what is missing, builds and starts the editor
#   ./build.sh test   installs what is missing, builds and runs the whole test suite, runs it
#                     again under the sanitizers, the Windows layer's tests under Wine, then
#                     the fuzz targets for a bounded time; the Windows build and its tests under
#                     Wine too, once `./build.sh windows` has built Qt for Windows
#   ./build.sh windows builds Qt for Windows once (cached outside the checkout), then
#                     build-windows/Papyrant-<version>-win64.zip, and tests it under Wine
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

# Marks a step with the time since the script started, so that a slow run shows where it went.
step() {
  printf -- '--- %d:%02d %s\n' $((SECONDS / 60)) $((SECONDS % 60)) "$*"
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

# The Windows zip, cross-built against the cached Qt for Windows; the icon is drawn by this
# machine's own build of the icon tool.
build_windows() {
  local qt
  qt=$(scripts/build-qt-windows.sh)
  cmake --preset default
  cmake --build --preset default --target papyrant_make_icons
  local launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  PAPYRANT_QT_WINDOWS=$qt cmake --preset windows "${launcher[@]}"
  cmake --build --preset windows
  cmake --build --preset windows --target package
}

# The screen-less test programs under Wine, the zip's contents and resources, and the real
# program under Wine on an X server.
test_windows() {
  local zip
  zip=$(ls build-windows/Papyrant-*-win64.zip)
  ctest --preset windows
  tests/windows/check_package.sh "$zip"
  tests/windows/real_windows_test.sh "$zip"
}

case "${1:-}" in
  run)
    install_packages
    build
    exec build/bin/papyrant
    ;;
  test)
    install_packages
    step build
    build
    # A suite spends most of its time waiting for windows and processes, so each runs while the
    # next build compiles; its report is printed when it ends.
    in_background default-suite ctest --preset default
    # The same suite again, built with AddressSanitizer and UndefinedBehaviorSanitizer.
    step sanitizer build
    cmake --preset sanitize
    cmake --build --preset sanitize
    step default suite
    finish default-suite
    in_background sanitize-suite ctest --preset sanitize
    # The Windows calls beneath the Qt code, cross-compiled and run under Wine.
    step Wine test
    tests/windows/run_wine_test.sh build/windows
    # Every reader of outside input meets generated input for a bounded time.
    step fuzz build
    cmake --preset fuzz
    cmake --build --preset fuzz
    step sanitizer suite
    finish sanitize-suite
    step fuzz runs
    fuzz/run.sh build-fuzz 40
    # The Windows build under Wine, where Qt for Windows is already built.
    if [ -f "$(scripts/build-qt-windows.sh --prefix)/.complete" ]; then
      step Windows build
      build_windows
      step Windows tests
      test_windows
    else
      echo "Windows build skipped: no Qt for Windows in $(scripts/build-qt-windows.sh --prefix) (\`./build.sh windows\` builds it once)"
    fi
    step done
    ;;
  windows)
    install_packages
    build_windows
    test_windows
    ;;
  *)
    echo "usage: $0 run|test|windows" >&2
    exit 2
    ;;
esac
