#!/usr/bin/env bash
# `cmake --install` of the build into a temporary prefix: exactly the installed names, man
# pages that render, the programs run from PATH, the systemd units verified and their
# command run by hand, and the sysop guide's cron recipe.
source "$(dirname "$0")/lib/common.sh"
source "$lib/tools.sh"
source "$lib/installed.sh"
build="$(dirname "$bin")"
prefix="$work/prefix"

check "cmake --install into a new prefix succeeds" cmake --install "$build" --prefix "$prefix" >/dev/null
expected="bin/kavro-convert
bin/kavro-maint
bin/kavro-make-demo-data
bin/kavro-usered
lib/systemd/system/kavro-maint@.service
lib/systemd/system/kavro-maint@.timer
share/doc/kavro-sysop-tools/examples/inetd-telnetd.conf
share/doc/kavro-sysop-tools/examples/inetd-usered.conf
share/doc/kavro-sysop-tools/examples/kavro-door-net
share/doc/kavro-sysop-tools/examples/kavro-door-pty
share/doc/kavro-sysop-tools/examples/kavro-door-socket
share/doc/kavro-sysop-tools/examples/kavro-door-telnetd
share/doc/kavro-sysop-tools/examples/kavro-door32
share/doc/kavro-sysop-tools/examples/kavro-maint.crontab
share/doc/kavro-sysop-tools/examples/kavro-usered.socket
share/doc/kavro-sysop-tools/examples/kavro-usered@.service
share/doc/kavro-sysop-tools/examples/remote/DOOR.SYS
share/doc/kavro-sysop-tools/sysop-guide.md
share/man/man1/kavro-convert.1
share/man/man1/kavro-maint.1
share/man/man1/kavro-make-demo-data.1
share/man/man1/kavro-usered.1"
got=$(cd "$prefix" && find . -type f -o -type l | sed 's#^\./##' | LC_ALL=C sort)
check "the prefix holds the installed names and nothing else" [ "$got" = "$expected" ]
[ "$got" = "$expected" ] || diff <(echo "$expected") <(echo "$got") >&2 || true

for page in "$prefix"/share/man/man1/*.1; do
  name=$(basename "$page" .1)
  text=$(MANWIDTH=80 man -l "$page" 2>"$work/man.err")
  check "man -l $name renders its NAME line" grep -q "^ *$name - " <<<"$text"
  check "man -l $name says nothing on its error output" [ ! -s "$work/man.err" ]
done

export PATH="$prefix/bin:$PATH" MANPATH="$prefix/share/man:"
exercise_installed "$prefix/bin"

mkdir "$work/game"
verify_units "$prefix/lib/systemd/system" "$work/game" "$prefix/share/doc/kavro-sysop-tools/sysop-guide.md" "$prefix/bin"
mkdir "$work/cron"
run_cron_recipe "$prefix/share/doc/kavro-sysop-tools/sysop-guide.md" "$work/cron"
finish
