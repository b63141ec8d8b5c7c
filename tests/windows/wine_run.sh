#!/usr/bin/env bash
# Runs one cross-built Windows program under Wine without a display (tests use the offscreen
# platform plug-in). One Wine prefix per build folder, made once and kept, so that only the
# first test pays for its set-up.
#   wine_run.sh DLL_DIRS PLUGIN_DIR PREFIX PROGRAM [ARGS...]   DLL_DIRS separated by ':'
set -euo pipefail
dll_dirs=$1 plugin_dir=$2 prefix=$3
shift 3

wine=
# Debian keeps the loader off PATH, in /usr/lib/wine.
for w in /usr/lib/wine/wine64 "$(command -v wine64 || true)"; do
  if [ -n "$w" ] && [ -x "$w" ]; then wine=$w; break; fi
done
[ -n "$wine" ] || { echo "needs the Debian package wine64" >&2; exit 1; }

windows_path() { local p; p=$(realpath -m "$1"); echo "Z:${p//\//\\}"; }

unset DISPLAY WAYLAND_DISPLAY
export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installer question on the prefix's first start.
export WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$prefix"
(
  flock 9
  if [ ! -f "$prefix/system.reg" ]; then
    "$(dirname "$wine")/wineboot" -i >/dev/null 2>&1 || "$wine" wineboot -i >/dev/null 2>&1 || true
    "$(dirname "$wine")/wineserver" -w 2>/dev/null || true
  fi
  # The offscreen plug-in finds fonts only in one folder, with no aliases: give it the metric
  # faces that stand in for Arial and Courier New, and a sans-serif face.
  if [ ! -d "$prefix/fonts" ]; then
    mkdir -p "$prefix/fonts"
    for f in /usr/share/fonts/truetype/liberation/*.ttf /usr/share/fonts/truetype/dejavu/*.ttf; do
      [ -e "$f" ] && ln -sf "$f" "$prefix/fonts/"
    done
  fi
) 9>"$prefix.lock"

path=
IFS=: read -ra dirs <<<"$dll_dirs"
for d in "${dirs[@]}"; do path+="${path:+;}$(windows_path "$d")"; done
export WINEPATH=$path
# Wine keeps QT_* variables from Windows programs; it hands them over when spelt WINEQT_*.
export WINEQT_PLUGIN_PATH=$(windows_path "$plugin_dir")
export WINEQT_QPA_FONTDIR=$(windows_path "$prefix/fonts")
[ -z "${QT_QPA_PLATFORM:-}" ] || export WINEQT_QPA_PLATFORM=$QT_QPA_PLATFORM
# Without a console, Qt would send test reports and warnings to the debugger instead.
export WINEQT_FORCE_STDERR_LOGGING=1
exec "$wine" "$@"
