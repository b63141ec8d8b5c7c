#!/usr/bin/env bash
# Builds the Debian package from the build tree, unpacks it into an empty root and checks it as
# a desktop would see it: every file where the freedesktop rules look for it, the metadata naming
# each other, the Qt libraries as dependencies, and the installed program started the way a
# launcher starts it, under Xvfb, closed through Datei > Beenden.
set -euo pipefail
cpack=$1 build=$2 source=$3 version=$4
source "$(dirname "$0")/../xsession.sh"

timeout 100 "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  fail "cpack: $(cat "$work/cpack.log")"
debs=("$work"/out/papyrant_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one papyrant_*.deb, got: ${debs[*]}"
deb=${debs[0]}

# The control fields: the libraries, Qt's included, come from shlibdeps.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = papyrant ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), expected $version"
[ "$(field Section)" = editors ] || fail "Section: $(field Section)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
depends=$(field Depends)
names=$(sed 's/ ([^)]*)//g; s/, */\n/g' <<<"$depends")
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6printsupport6; do
  grep -qxF "$lib" <<<"$names" || fail "Depends lacks $lib: $depends"
done
echo "ok: control fields"

root=$work/root
dpkg -x "$deb" "$root"
unexpected=$(cd "$root" && find . -type f | grep -Ev '^\./usr/(bin|share/(applications|metainfo|icons/hicolor|man/man1))/' || true)
[ -z "$unexpected" ] || fail "files outside the expected folders: $unexpected"

[ -x "$root/usr/bin/papyrant" ] || fail "no usr/bin/papyrant"
! readelf -d "$root/usr/bin/papyrant" | grep -Eq 'RPATH|RUNPATH' || fail "the program carries a run path"

desktop=$root/usr/share/applications/papyrant.desktop
[ -f "$desktop" ] || fail "no usr/share/applications/papyrant.desktop"
desktop-file-validate "$desktop" || fail "the installed desktop entry is invalid"
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
icon=$(sed -n 's/^Icon=//p' "$desktop")
[ -x "$root/usr/bin/${exec_line%% *}" ] || fail "Exec names ${exec_line%% *}, not in usr/bin"

# The metainfo file is named after its component id and points at the entry and the program.
metainfos=("$root"/usr/share/metainfo/*)
[ ${#metainfos[@]} -eq 1 ] || fail "expected one metainfo file: ${metainfos[*]}"
metainfo=${metainfos[0]}
id=$(sed -n 's|.*<id>\(.*\)</id>.*|\1|p' "$metainfo")
[ "$(basename "$metainfo")" = "$id.metainfo.xml" ] || fail "metainfo $(basename "$metainfo") for id $id"
grep -q "<launchable type=\"desktop-id\">papyrant.desktop</launchable>" "$metainfo" ||
  fail "the metainfo does not launch papyrant.desktop"
grep -q "<binary>papyrant</binary>" "$metainfo" || fail "the metainfo does not provide the binary"
grep -q "<release version=\"$version\" date=\"[0-9-]*\"" "$metainfo" || fail "no release $version"
appstreamcli validate --no-net --strict "$metainfo" >"$work/appstream.log" 2>&1 ||
  fail "the installed metainfo is invalid: $(cat "$work/appstream.log")"
# Every screenshot the web site is to serve is one of the pictures in docs/.
shots=$(sed -n 's|.*<image>.*/\([^/]*\)</image>.*|\1|p' "$metainfo")
[ -n "$shots" ] || fail "no screenshots"
for shot in $shots; do
  [ -f "$source/docs/$shot" ] || fail "screenshot $shot is not in docs/"
done

# The icon in every size of the hicolor theme, each a PNG of its size.
for size in 16 22 24 32 36 48 64 72 96 128 192 256 512; do
  png=$root/usr/share/icons/hicolor/${size}x$size/apps/$icon.png
  [ -f "$png" ] || fail "no icon $size: $png"
  file -b "$png" | grep -q "^PNG image data, $size x $size," || fail "icon $size is $(file -b "$png")"
done

man=$root/usr/share/man/man1/papyrant.1.gz
[ -f "$man" ] || fail "no usr/share/man/man1/papyrant.1.gz"
zcat "$man" | grep -q "^\.TH PAPYRANT 1 .*\"Papyrant $version\"" || fail "the man page names no version $version"
echo "ok: files"

# Started as a launcher does for "Öffnen mit": the entry's Exec line with a file, the root's
# usr/bin on the path, no library path, since Qt comes from the system.
start_x 1280x800

mkdir "$work/home"
printf 'Gr\xc3\xbc\xc3\x9fe\n' >"$work/home/brief.txt"
read -ra command <<<"${exec_line//%f/$work/home/brief.txt}"
(cd "$work/home" && exec env -u QT_QPA_PLATFORM -u LD_LIBRARY_PATH PATH="$root/usr/bin:$PATH" \
  USERNAME=Gast "${command[@]}" >"$work/app.log" 2>&1) &
app=$!
pids+=($app)
wait_count Papyrant 1 || fail "no window: $(cat "$work/app.log")"
win=$(windows_named Papyrant)
[ "$(readlink "/proc/$(xdotool getwindowpid "$win")/exe")" = "$root/usr/bin/papyrant" ] ||
  fail "the window is not the installed program's"

# The file is open: an edit and Datei > Speichern write it back without a dialog.
xdotool windowfocus --sync "$win"
xdotool type X
menu "$win" s
wait_bytes "$work/home/brief.txt" "$(printf 'XGr\xc3\xbc\xc3\x9fe\n' | od -An -tx1 -v | tr -d ' \n')" ||
  fail "the file named on the Exec line was not opened and saved: $(od -c "$work/home/brief.txt")"
menu "$win" e
wait_end "$app" || fail "the installed program did not end after Beenden"
status=0
wait "$app" || status=$?
[ $status -eq 0 ] || fail "the installed program ended with status $status: $(cat "$work/app.log")"
[ -f "$work/home/Papyrant.ini" ] || fail "no Papyrant.ini in the start folder"
echo "ok: the installed program opens the file it is started with, saves it and ends"
