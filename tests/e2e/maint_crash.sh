#!/usr/bin/env bash
# maint killed with SIGKILL at each of its file system calls in turn: the user file is
# always whole, as it was or as the purge makes it, so no player is ever lost or doubled.
source "$(dirname "$0")/lib/common.sh"
source "$lib/tools.sh"
command -v strace >/dev/null || { echo "strace is needed (scripts/install-deps.sh)"; exit 1; }

# Half the players go.
users dated "$work/half.orig" Stays1=0 Goes1=90 Stays2=10 Goes2=400 Stays3=30 Goes3=31
mkdir "$work/half.run"
cp "$work/half.orig" "$work/half.run/users.dat"
run_tool "$work/half.run" maint /D30
cp "$work/half.run/users.dat" "$work/half.after"
check "the uninterrupted purge keeps three of six" [ "$(stat -c %s "$work/half.after")" = 3210 ]

setup_half() { cp "$work/half.orig" "$1/users.dat"; }
verify_half() {
  if cmp -s "$1/users.dat" "$work/half.orig" || cmp -s "$1/users.dat" "$work/half.after"; then
    return 0
  fi
  fail "killed at $2: users.dat is neither the old file nor the new one ($(ls "$1" | tr '\n' ' '))"
}
kill_at_every_file_call setup_half verify_half maint /D30
check "killed at each of $kills file system calls, the user file stayed whole" [ "$kills" -gt 10 ]
check "... among them the rename and every fsync" \
  [ "$(printf '%s\n' "${killed_at[@]}" | grep -cxE 'rename|renameat|renameat2|fsync')" -ge 4 ]

# Everyone goes: the old file whole, or none at all.
users dated "$work/all.orig" Goes1=100 Goes2=200
setup_all() { cp "$work/all.orig" "$1/users.dat"; }
verify_all() {
  if [ ! -e "$1/users.dat" ] || cmp -s "$1/users.dat" "$work/all.orig"; then return 0; fi
  fail "killed at $2: users.dat is not the old file"
}
kill_at_every_file_call setup_all verify_all maint /D30
check "removing everyone, killed at each of $kills file system calls: the old file or none" [ "$kills" -gt 10 ]
check "... among them both erasures" [ "$(printf '%s\n' "${killed_at[@]}" | grep -cxE 'unlink|unlinkat')" -ge 2 ]
finish
