#!/usr/bin/env bash
# The Debian package as Debian's own checks and a sysop meet it, without installing it: built
# with cpack as the guide says, lintian without an error or a warning, every manual page clean
# for `mandoc -T lint` and readable with `man -l`, then unpacked into a private root whose
# programs run, and the files a removal of the package would take away exactly those the
# install rules give. The machine's package database is never written, so it runs as any user.
source "$(dirname "$0")/lib/common.sh"
source "$lib/tools.sh"
source "$lib/installed.sh"
build="$(dirname "$bin")"
package=kavro-sysop-tools

# What the machine's dpkg keeps, to show that the test left it as it was.
database_state() { cat /var/lib/dpkg/status /var/log/dpkg.log 2>/dev/null | md5sum; }
database_before=$(database_state)

check "cpack -G DEB builds the package" bash -c "cd '$build' && cpack -G DEB -B '$work/cpack' >'$work/cpack.log' 2>&1"
debs=("$work/cpack/${package}"_*.deb)
deb=${debs[0]}
version=$(dpkg-deb -f "$deb" Version)
check "the package's version is the build's ($version)" grep -qx "CMAKE_PROJECT_VERSION:STATIC=$version" "$build/CMakeCache.txt"

check "lintian finds no error and no warning" \
  bash -c "lintian --fail-on error,warning '$deb' >'$work/lintian.out' 2>&1"
grep -E '^[EW]: ' "$work/lintian.out" >&2 || true

depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libncursesw6; do
  check "the package depends on $library ($depends)" grep -q "$library" <<<"$depends"
done

# Every file the package holds, as `dpkg -c` lists it, against a plain install of the same
# build under /usr into a directory of the test's own.
dpkg -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' | LC_ALL=C sort >"$work/packaged"
DESTDIR="$work/destdir" cmake --install "$build" --prefix /usr --strip >/dev/null
(cd "$work/destdir" && find . -type f -o -type l) | sed 's#^\./##' | LC_ALL=C sort >"$work/installed"
check "dpkg -c lists exactly the files of the install" cmp -s "$work/packaged" "$work/installed"
diff "$work/installed" "$work/packaged" >&2 || true
check "the package has no bin/convert" bash -c "! grep -q 'bin/convert\$' '$work/packaged'"
for document in copyright changelog.gz; do
  check "the package has usr/share/doc/$package/$document" grep -qx "usr/share/doc/$package/$document" "$work/packaged"
done

root="$work/root"
check "dpkg-deb -x unpacks the package into a private root" dpkg-deb -x "$deb" "$root"
for program in kavro-usered kavro-maint kavro-convert kavro-make-demo-data; do
  path="$root/usr/bin/$program"
  check "$program --version from the unpacked root names the package's version" \
    bash -c "'$path' --version | grep -qw -- '$version'"
  check "$program is stripped, the compiler's notes too" \
    bash -c "! readelf -S '$path' | grep -qE ' \\.(symtab|comment) '"
done
check "the service runs /usr/bin/kavro-maint" \
  grep -q '^ExecStart=/usr/bin/kavro-maint ' "$root/usr/lib/systemd/system/kavro-maint@.service"

for page in "$root"/usr/share/man/man1/*.1.gz; do
  name=$(basename "$page" .1.gz)
  lint=$(mandoc -T lint "$page" 2>&1 | sed "s#$root##" || true)
  check "mandoc -T lint $name says nothing${lint:+: $lint}" [ -z "$lint" ]
  heading=$(zcat "$page" | head -1)
  check "$name's heading has a date and the package's version ($heading)" \
    grep -qE "^\\.TH [A-Z-]+ 1 \"[0-9]{4}-[0-9]{2}-[0-9]{2}\" \"$package $version\"" <<<"$heading"
  text=$(MANWIDTH=80 man -l "$page" 2>"$work/man.err")
  check "man -l $name renders its NAME line" grep -q "^ *$name - " <<<"$text"
  check "man -l $name shows the version in its footer" grep -q "^$package $version .* [0-9-]\{10\} " <<<"$text"
  check "man -l $name says nothing on its error output" [ ! -s "$work/man.err" ]
done

export PATH="$root/usr/bin:$PATH"
exercise_installed "$root/usr/bin"

check "the machine's package database is as it was" [ "$(database_state)" = "$database_before" ]
finish
