#!/usr/bin/env bash
# usered deleting a record, killed with SIGKILL at each of its file system calls in turn:
# users.dat is always there and whole, with every player as before or every player but the
# deleted one, none lost and none doubled. Deleting the only player may leave no file.
source "$(dirname "$0")/lib/common.sh"
source "$lib/tools.sh"
command -v strace >/dev/null || { echo "strace is needed (scripts/install-deps.sh)"; exit 1; }

# The demo's control file and screen file; 70 players fill more than one buffer of 64 KiB.
mkdir "$work/demo"
"$bin/make_demo_data" "$work/demo" >/dev/null
users make "$work/many.orig" new 70
# Every run, the reference and the killed ones, reads its keys from this file.
export KAVRO_KEYBOARD="$work/keys"
keys() { printf '%s' "$1" > "$KAVRO_KEYBOARD"; }
prepare() { cp "$work/demo/kavro.cfg" "$work/demo/kv1.dat" "$1/" && cp "$2" "$1/users.dat"; }
# run_once DIR USERS: usered headless in a fresh DIR on a copy of USERS.
run_once() {
  rm -rf "$1" && mkdir "$1" && prepare "$1" "$2"
  (cd "$1" && KAVRO_CONSOLE=none timeout 20 "$bin/usered" </dev/null >/dev/null 2>&1)
}

# Enter at the local logon, '.' to record 2, x, y, then q.
keys $'\r.xyq'
run_once "$work/many.run" "$work/many.orig"
{ head -c 1070 "$work/many.orig"; tail -c +2141 "$work/many.orig"; } > "$work/many.after"
check "the uninterrupted delete leaves the 69 others in order" cmp -s "$work/many.run/users.dat" "$work/many.after"

setup_many() { prepare "$1" "$work/many.orig"; }
left_old=0 left_new=0
verify_many() {
  if [ ! -e "$1/users.dat" ]; then
    fail "killed at $2: no users.dat"
  elif cmp -s "$1/users.dat" "$work/many.orig"; then
    left_old=$((left_old + 1))
  elif cmp -s "$1/users.dat" "$work/many.after"; then
    left_new=$((left_new + 1))
  else
    fail "killed at $2: users.dat of $(stat -c %s "$1/users.dat") bytes is neither the old file nor the new one"
  fi
}
kill_at_every_file_call setup_many verify_many usered
check "killed at each of $kills file system calls, the user file stayed whole" [ "$kills" -gt 40 ]
both_seen() { [ "$left_old" -gt 0 ] && [ "$left_new" -gt 0 ]; }
check "... $left_old kills left the old players, $left_new the new ones" both_seen
check "... among them the rename and every fsync" \
  [ "$(printf '%s\n' "${killed_at[@]}" | grep -cxE 'rename|renameat|renameat2|fsync')" -ge 4 ]

# The only player deleted: the old file whole, or none at all.
head -c 1070 "$work/many.orig" > "$work/one.orig"
keys $'\rxy'
run_once "$work/one.run" "$work/one.orig"
check "deleting the only player leaves no user file" [ "$(entries "$work/one.run")" = "kavro.cfg kv1.dat users.lck" ]
setup_one() { prepare "$1" "$work/one.orig"; }
verify_one() {
  if [ -e "$1/users.dat" ] && ! cmp -s "$1/users.dat" "$work/one.orig"; then fail "killed at $2: users.dat is not the old file"; fi
}
kill_at_every_file_call setup_one verify_one usered
check "the only player deleted, killed at each of $kills file system calls: the old file or none" [ "$kills" -gt 30 ]
finish
