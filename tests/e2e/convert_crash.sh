#!/usr/bin/env bash
# convert killed with SIGKILL at each of its file system calls in turn: the players are
# always in a complete file, the old users.dat unchanged, or the new users.dat complete with
# the old file complete in old.dat.
source "$(dirname "$0")/lib/common.sh"
source "$lib/tools.sh"
command -v strace >/dev/null || { echo "strace is needed (scripts/install-deps.sh)"; exit 1; }

users make "$work/old.orig" old 70  # more than one buffer of 64 KiB
users convert "$work/old.orig" "$work/new.after"

setup() {
  cp "$work/old.orig" "$1/users.dat"
  printf '12\r\n3\r\n' > "$1/messages.dat"
}
verify() {
  local d=$1
  if [ ! -e "$d/users.dat" ]; then
    fail "killed at $2: no users.dat"
  elif cmp -s "$d/users.dat" "$work/old.orig"; then
    if [ -e "$d/old.dat" ] && ! cmp -s "$d/old.dat" "$work/old.orig"; then fail "killed at $2: a partial old.dat"; fi
  elif cmp -s "$d/users.dat" "$work/new.after"; then
    cmp -s "$d/old.dat" "$work/old.orig" || fail "killed at $2: a new users.dat without the old file in old.dat"
  else
    fail "killed at $2: users.dat is neither the old file nor the converted one"
  fi
}
kill_at_every_file_call setup verify convert
check "killed at each of $kills file system calls, every player stayed in a complete file" [ "$kills" -gt 20 ]
check "... among them the second name, the rename and both fsyncs" \
  [ "$(printf '%s\n' "${killed_at[@]}" | grep -cxE 'link|linkat|rename|renameat|renameat2|fsync')" -ge 4 ]
finish
