#!/usr/bin/env bash
# make_demo_data never overwrites a directory's users.dat, kv1.dat or kavro.cfg, whatever
# the case of their names, unless --force is given.
source "$(dirname "$0")/lib/common.sh"
source "$lib/tools.sh"
# The directory's names in byte order, whatever the locale.
names() { (cd "$1" && LC_ALL=C ls -A | tr '\n' ' ' | sed 's/ $//'); }

d="$work/fresh"
mkdir "$d"
"$bin/make_demo_data" "$d" > "$work/out"
check "an empty directory: written" [ "$(names "$d")" = "kavro.cfg kv1.dat users.dat" ]
check "... 12 players" [ "$(stat -c %s "$d/users.dat")" = $((12 * 1070)) ]
mkdir "$work/demo"
cp "$d"/* "$work/demo/"

# demo_data DIR ARGS...: make_demo_data, its exit code in DIR.status, stderr in DIR.err.
demo_data() {
  local dir=$1; shift
  set +e
  "$bin/make_demo_data" "$@" > "$dir.out" 2> "$dir.err"
  echo $? > "$dir.status"
  set -e
}

# A game directory: the real players in USERS.DAT, its own screen file, and a file of
# another name that the demo does not write.
d="$work/game"
mkdir "$d"
users make "$d/USERS.DAT" new 3
printf 'the game screen\r\n' > "$d/kv1.dat"
printf '17\r\n' > "$d/messages.dat"
(cd "$d" && md5sum * > "$work/game.sums")
demo_data "$d" "$d"
check "a used directory: refused with exit code 73" [ "$(cat "$d.status")" = 73 ]
check "... naming the files found and --force" \
  [ "$(cat "$d.err")" = "make_demo_data: $d already has USERS.DAT, kv1.dat; nothing was written (--force overwrites them)" ]
check "... nothing on stdout" [ ! -s "$d.out" ]
check "... every file byte for byte" bash -c "cd '$d' && md5sum -c --quiet '$work/game.sums'"
check "... none made" [ "$(names "$d")" = "USERS.DAT kv1.dat messages.dat" ]

demo_data "$d" --force "$d"
check "--force: exit code 0" [ "$(cat "$d.status")" = 0 ]
check "--force: the demo's players in USERS.DAT, as the programs find it" cmp -s "$d/USERS.DAT" "$work/demo/users.dat"
check "--force: the demo's screen file" cmp -s "$d/kv1.dat" "$work/demo/kv1.dat"
check "--force: and its control file" cmp -s "$d/kavro.cfg" "$work/demo/kavro.cfg"
check "--force: no second users.dat beside USERS.DAT, messages.dat kept" \
  [ "$(names "$d")|$(cat "$d/messages.dat")" = "$(printf 'USERS.DAT kavro.cfg kv1.dat messages.dat|17\r')" ]
finish
