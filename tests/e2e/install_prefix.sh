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
# The guide's examples as the tree has them, beside the rest by name.
expected=$({ printf '%s\n' bin/kavro-convert bin/kavro-maint bin/kavro-make-demo-data bin/kavro-usered \
  lib/systemd/system/kavro-maint@.service lib/systemd/system/kavro-maint@.timer \
  share/doc/kavro-sysop-tools/changelog.gz share/doc/kavro-sysop-tools/copyright \
  share/doc/kavro-sysop-tools/sysop-guide.md share/lintian/overrides/kavro-sysop-tools \
  share/man/man1/kavro-convert.1.gz share/man/man1/kavro-maint.1.gz share/man/man1/kavro-make-demo-data.1.gz \
  share/man/man1/kavro-usered.1.gz
  (cd "$(dirname "$0")/../../docs" && find examples -type f -printf 'share/doc/kavro-sysop-tools/%p\n'); } |
  LC_ALL=C sort)
got=$(cd "$prefix" && find . -type f -o -type l | sed 's#^\./##' | LC_ALL=C sort)
check "the prefix holds the installed names and nothing else" [ "$got" = "$expected" ]
[ "$got" = "$expected" ] || diff <(echo "$expected") <(echo "$got") >&2 || true

for page in "$prefix"/share/man/man1/*.1.gz; do
  name=$(basename "$page" .1.gz)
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
