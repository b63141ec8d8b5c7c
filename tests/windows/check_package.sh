#!/usr/bin/env bash
# Checks the Windows zip without running it: the files the program needs are in it, every DLL
# that its program files import is either in it or one of the system's own (those Wine provides
# as well), and Papyrant.exe carries its icon, version record and manifest as resources.
#   check_package.sh ZIP
set -euo pipefail
zip=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
triple=x86_64-w64-mingw32

(cd "$work" && cmake -E tar xf "$zip") || fail "cannot unpack $zip"
root=$(ls -d "$work"/Papyrant-*)
[ "$(basename "$root")" = "$(basename "$zip" .zip)" ] || fail "the zip's folder is $(basename "$root")"

for f in Papyrant.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll Qt6PrintSupport.dll \
         libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll qt.conf LIESMICH.txt \
         plugins/platforms/qwindows.dll plugins/styles/qwindowsvistastyle.dll \
         translations/qtbase_de.qm; do
  [ -s "$root/$f" ] || fail "missing: $f"
done
grep -q $'Papyrant.ini.*\r$' "$root/LIESMICH.txt" || fail "LIESMICH.txt does not name Papyrant.ini or lacks CR LF"
echo "ok: the program, Qt with its plug-ins and German texts, the run-time libraries, LIESMICH.txt"

# Every import is shipped or a system library; the system's are those Wine has too.
system=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows
[ -d "$system" ] || fail "no list of system libraries: $system (Debian package wine64)"
shipped=$(cd "$root" && find . -iname '*.dll' -printf '%f\n' | tr 'A-Z' 'a-z')
while IFS= read -r -d '' file; do
  while read -r dll; do
    lower=$(tr 'A-Z' 'a-z' <<<"$dll")
    grep -qx "$lower" <<<"$shipped" && continue
    # API sets: names the system's loader maps to its own libraries.
    [[ $lower == api-ms-win-* || $lower == ext-ms-win-* ]] && continue
    [ -e "$system/$lower" ] && continue
    fail "${file#"$root"/} imports $dll, which is neither in the zip nor a system library"
  done < <("$triple-objdump" -p "$file" | awk '/DLL Name:/ {print $3}')
done < <(find "$root" \( -iname '*.exe' -o -iname '*.dll' \) -print0)
echo "ok: every imported library is in the zip or is the system's"

# The resources, read back from the program file.
rc=$("$triple-windres" -i "$root/Papyrant.exe" -O rc) || fail "windres cannot read Papyrant.exe"
grep -q 'ICON' <<<"$rc" || fail "no icon resource"
version=$(basename "$root" -win64)
version=${version#Papyrant-}
grep -q "FILEVERSION ${version//./, }\$" <<<"$rc" || fail "no version record with the file version $version"
grep -q '"OriginalFilename", "Papyrant.exe"' <<<"$rc" || fail "the version record names no Papyrant.exe"
grep -q 'VALUE "Translation", 0x407, 1200' <<<"$rc" || fail "the version record is not German Unicode"
[ "$(grep -c 'RT_MANIFEST' <<<"$rc")" = 1 ] || fail "not exactly one manifest"
grep -q 'PerMonitorV2' <<<"$rc" || fail "the manifest asks for no per-monitor DPI awareness"
# windres doubles the quotes inside its strings.
grep -q "assemblyIdentity.*version=\"\"$version\"\"" <<<"$rc" || fail "the manifest names another version"
grep -q 'Microsoft.Windows.Common-Controls' <<<"$rc" || fail "the manifest names no common controls 6"
# Read whole first: grep -q would stop objdump mid-write, and pipefail count that as failure.
headers=$("$triple-objdump" -p "$root/Papyrant.exe")
grep -q 'Subsystem.*(Windows GUI)' <<<"$headers" || fail "Papyrant.exe is no windowed program"
echo "ok: Papyrant.exe carries its icon, version record and manifest; a windowed program"
echo "3 passed, 0 failed"
