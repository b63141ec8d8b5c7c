#!/usr/bin/env bash
# Cross-compiles the Windows layer (src/platform/win, plain C++ without Qt) with its test program
# and runs it under Wine in a fresh prefix.
#   tests/windows/run_wine_test.sh BUILD_DIR     e.g. build/windows
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$1"
out=$(cd "$1" && pwd)

compiler=
for c in x86_64-w64-mingw32-g++ x86_64-w64-mingw32-g++-win32 x86_64-w64-mingw32-g++-posix; do
  if command -v "$c" >/dev/null; then compiler=$c; break; fi
done
wine=
# Debian keeps the loader off PATH, in /usr/lib/wine.
for w in "$(dpkg -L wine64 2>/dev/null | grep '/wine64$' | head -n 1 || true)" /usr/lib/wine/wine64 \
         "$(command -v wine64 || true)"; do
  if [ -n "$w" ] && [ -x "$w" ]; then wine=$w; break; fi
done
if [ -z "$compiler" ] || [ -z "$wine" ]; then
  echo "needs the Debian packages g++-mingw-w64-x86-64-win32 and wine64" >&2
  exit 1
fi

# Static, so that Wine needs no MinGW run-time DLLs.
start=$(date +%s)
"$compiler" -std=c++20 -static -O1 -Wall -Wextra -Werror \
  -I"$root/src" \
  "$root"/src/platform/win/*.cpp "$root/tests/windows/win_test.cpp" \
  -ladvapi32 -o "$out/win_test.exe"
echo "Cross-compiled in $(($(date +%s) - start)) s"

# A prefix of its own, made afresh and removed afterwards; no display: the program is a console one.
prefix=$(mktemp -d)
cleanup() {
  WINEPREFIX=$prefix timeout 60 "$(dirname "$wine")/wineserver" -k 2>/dev/null || true
  rm -rf "$prefix"
}
trap cleanup EXIT
unset DISPLAY WAYLAND_DISPLAY
export WINEPREFIX=$prefix WINEDEBUG=-all WINEARCH=win64
# No Mono or Gecko installer question on the prefix's first start. Without 32-bit Wine, that start
# says it cannot open syswow64\rundll32.exe: harmless for a 64-bit program.
export WINEDLLOVERRIDES="mscoree,mshtml="

start=$(date +%s)
status=0
timeout 300 "$wine" "$out/win_test.exe" || status=$?
echo "Wine run, fresh prefix included: $(($(date +%s) - start)) s, exit status $status"
exit "$status"
