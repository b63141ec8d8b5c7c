#!/usr/bin/env bash
# Builds Qt's base module for 64-bit Windows once, from Debian's own qt6-base source package
# (the version the Linux build uses) with Debian's MinGW-w64 g++, and caches it outside the
# checkout. Later runs find the cache and return at once.
#   scripts/build-qt-windows.sh            build if missing, then print the Qt prefix
#   scripts/build-qt-windows.sh --prefix   only print where the Qt prefix is (or would be)
# The Qt build runs at the lowest CPU and I/O priority: the machine is shared.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

deb_version=$(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null || true)
if [ -z "$deb_version" ]; then
  echo "qt6-base-dev is not installed: its version names the Qt to build" >&2
  exit 1
fi
qt_version=${deb_version%%+*}          # 6.4.2+dfsg-10 -> 6.4.2
gcc_version=12
if command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  gcc_version=$(x86_64-w64-mingw32-g++-posix -dumpversion)
  gcc_version=${gcc_version%%-*}
fi
cache_root=${PAPYRANT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/papyrant}
cache=$cache_root/qt-$qt_version-mingw-w64-gcc$gcc_version-posix
prefix=$cache/qt

if [ "${1:-}" = --prefix ]; then
  echo "$prefix"
  exit 0
fi
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

sudo=
[ "$(id -u)" -eq 0 ] || sudo=sudo

# The extra packages for the Windows build.
missing=()
while read -r pkg; do
  [ -z "$pkg" ] || [[ $pkg == \#* ]] && continue
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done <"$root/scripts/debian-packages-windows.txt"
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}" >&2
  $sudo apt-get update >&2
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}" >&2
fi

# The source package comes from the archive this machine already uses: add its deb-src twin.
sources=$cache_root/sources
srcdir=$sources/qt6-base-$qt_version+dfsg
if [ ! -d "$srcdir" ]; then
  if ! apt-cache showsrc qt6-base 2>/dev/null | grep -q "^Version: $deb_version\$"; then
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
      sed 's/^Types:.*$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
        $sudo tee /etc/apt/sources.list.d/debian-src.sources >/dev/null
    elif [ -f /etc/apt/sources.list ]; then
      sed -n 's/^deb /deb-src /p' /etc/apt/sources.list |
        $sudo tee /etc/apt/sources.list.d/debian-src.list >/dev/null
    fi
    # A plain update, so that the binary package lists stay complete too.
    $sudo apt-get update >&2
  fi
  mkdir -p "$sources"
  (cd "$sources" && apt-get source --only-source "qt6-base=$deb_version" >&2)
fi

# Qt 6.4 compiles its DirectWrite font engine and font database only together with Direct2D,
# yet the Windows print engine and platform plug-in use them whenever DirectWrite is on: without
# Direct2D, Qt6PrintSupport.dll and qwindows.dll cannot link. Neither exists then, so those
# branches are dead: leave them out.
sed -i 's/^#\( *\)if QT_CONFIG(\(directwrite3\?\))$/#\1if QT_CONFIG(\2) \&\& QT_CONFIG(direct2d)/' \
  "$srcdir/src/printsupport/platform/windows/qprintengine_win.cpp" \
  "$srcdir/src/plugins/platforms/windows/qwindowsintegration.cpp"

build=$cache/build
mkdir -p "$build"
start=$(date +%s)
low="nice -n 19 ionice -c3"

if [ ! -f "$build/build.ninja" ]; then
  # QT_HOST_PATH: moc, rcc, uic and the rest come from Debian's own Qt packages.
  # The Debian source lacks the Wintab header the Windows plug-in needs for tablets; without
  # OpenGL the plug-in still compiles its dynamic-GL code unless that is off as well.
  $low cmake -S "$srcdir" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DBUILD_SHARED_LIBS=ON \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DQT_BUILD_MANUAL_TESTS=OFF -DQT_BUILD_TOOLS_WHEN_CROSSCOMPILING=OFF \
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_xml=OFF \
    -DFEATURE_concurrent=OFF -DFEATURE_opengl=OFF -DFEATURE_dynamicgl=OFF \
    -DFEATURE_vulkan=OFF -DFEATURE_direct2d=OFF -DFEATURE_tabletevent=OFF \
    -DFEATURE_jpeg=OFF -DFEATURE_zstd=OFF \
    -DFEATURE_freetype=ON -DFEATURE_system_freetype=OFF -DFEATURE_system_zlib=OFF \
    -DFEATURE_system_png=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF \
    -DFEATURE_system_doubleconversion=OFF \
    -DFEATURE_testlib=ON -DFEATURE_printsupport=ON \
    >&2
  echo "Qt configured in $(($(date +%s) - start)) s" >&2
fi

$low cmake --build "$build" --parallel "${PAPYRANT_QT_JOBS:-2}" >&2
$low cmake --install "$build" >&2
# Qt's German texts, which Debian builds from another source package: the same files serve
# every platform, so the Windows Qt takes Debian's, where its own would lie.
mkdir -p "$prefix/translations"
cp /usr/share/qt6/translations/qtbase_de.qm "$prefix/translations/"
echo "$qt_version $deb_version x86_64-w64-mingw32-g++-posix $gcc_version" >"$prefix/.complete"
echo "Qt for Windows built in $(($(date +%s) - start)) s (configure, build, install) into $prefix" >&2
echo "$prefix"
