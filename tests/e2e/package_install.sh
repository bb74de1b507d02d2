#!/usr/bin/env bash
# The Debian package as a sysop meets it: built with cpack as the guide says, installed
# with dpkg, the programs run from PATH, `man kavro-usered`, ImageMagick's convert left
# alone, then removed with every file it installed gone. Needs root, as dpkg does.
source "$(dirname "$0")/lib/common.sh"
source "$lib/tools.sh"
source "$lib/installed.sh"
build="$(dirname "$bin")"
package=kavro-sysop-tools
if [ "$(id -u)" -ne 0 ]; then echo "skipped: dpkg -i needs root"; exit 77; fi

rm -f "$build"/${package}_*.deb
check "cpack -G DEB builds the package" bash -c "cd '$build' && cpack -G DEB >'$work/cpack.log' 2>&1"
debs=("$build"/${package}_*.deb)
deb=${debs[0]}
trap 'dpkg -r $package >/dev/null 2>&1 || true; rm -f "$deb"; rm -rf "$work"' EXIT

depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libncursesw6; do
  check "the package depends on $library ($depends)" grep -q "$library" <<<"$depends"
done

check "dpkg -i installs the package" dpkg -i "$deb" >"$work/dpkg.log" 2>&1
dpkg -L $package | while read -r path; do [ -d "$path" ] || echo "$path"; done > "$work/files"
check "the package installed the programs under /usr/bin" grep -qx /usr/bin/kavro-usered "$work/files"
check "the package has no bin/convert" bash -c "! grep -q 'bin/convert\$' '$work/files'"
for program in kavro-usered kavro-maint kavro-convert kavro-make-demo-data; do
  check "/usr/bin/$program is stripped" bash -c "! readelf -S /usr/bin/$program | grep -q ' \.symtab '"
done
while read -r path; do
  check "$path is on disk" [ -f "$path" ]
  owners=$(dpkg -S "$path" | sed 's/: .*//')
  check "dpkg -S $path names only $package" [ "$owners" = "$package" ]
done < "$work/files"

# ImageMagick's convert (from scripts/install-deps.sh) and ours side by side.
check "/usr/bin/convert is still ImageMagick's" bash -c "/usr/bin/convert -version | grep -q ImageMagick"

exercise_installed /usr/bin
check "man kavro-usered shows the page" bash -c "MANPAGER=cat MANWIDTH=80 man kavro-usered 2>&1 | grep -q '^ *kavro-usered - '"
mkdir "$work/game"
verify_units /usr/lib/systemd/system "$work/game" /usr/share/doc/$package/sysop-guide.md /usr/bin

check "dpkg -r removes the package" dpkg -r $package >>"$work/dpkg.log" 2>&1
check "dpkg no longer knows the package as installed" \
  bash -c "! dpkg-query -W -f='\${Status}' $package 2>/dev/null | grep -q 'install ok installed'"
while read -r path; do check "$path is gone" [ ! -e "$path" ]; done < "$work/files"
finish
