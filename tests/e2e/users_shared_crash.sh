#!/usr/bin/env bash
# A node killed with SIGKILL at each of its file system calls in turn as it edits the city
# of record 2, while a second node stays on the file: users.dat is always whole, as it was
# or with the edit, the second node keeps its use of the same file, and the killed node's
# locks are gone with it, so that maint runs at once once the second node has quit.
source "$(dirname "$0")/lib/common.sh"
source "$lib/tools.sh"
source "$lib/nodes.sh"
command -v strace >/dev/null || { echo "strace is needed (scripts/install-deps.sh)"; exit 1; }

d="$work/game"
mkdir "$d"
"$bin/make_demo_data" "$d" >/dev/null
cp "$d/users.dat" "$work/orig"
cp "$work/orig" "$work/edited"
set_fields "$work/edited" 2 city Fargo
# The killed node's keys: Enter at the local logon, '.' to record 2, G, the city, Q.
export KAVRO_KEYBOARD="$work/keys"
printf '\r.gFargo\rq' > "$KAVRO_KEYBOARD"

hold_file "$d"
inode=$(stat -c %i "$d/users.dat")
(cd "$d" && KAVRO_CONSOLE=none timeout 20 "$bin/usered" </dev/null >/dev/null 2>&1) && status=0 || status=$?
check "beside the holding node, an edit ends with exit code 0" [ "$status" -eq 0 ]
check "... and lands, nothing else changed" cmp -s "$d/users.dat" "$work/edited"
check "... the holding node still holds the file, the editing node's locks gone" holding "$d"

# The file is put back in place, the same file the holding node has.
restore() { cp "$work/orig" "$1/users.dat"; }
left_old=0 left_new=0
verify() {
  if cmp -s "$1/users.dat" "$work/orig"; then
    left_old=$((left_old + 1))
  elif cmp -s "$1/users.dat" "$work/edited"; then
    left_new=$((left_new + 1))
  else
    fail "killed at $2: users.dat of $(stat -c %s "$1/users.dat") bytes is neither as it was nor edited"
  fi
  holding "$1" || fail "killed at $2: the other node's use is not the only lock: '$(locks "$1/users.dat" | tr '\n' ',')'"
  [ "$(stat -c %i "$1/users.dat")" = "$inode" ] || fail "killed at $2: users.dat is another file"
  [ "$(entries "$1")" = "kavro.cfg kv1.dat users.dat users.lck" ] || fail "killed at $2: left $(entries "$1")"
}
kill_in=$d kill_at_every_file_call restore verify usered
check "killed at each of its $kills file system calls, the user file stayed whole" [ "$kills" -gt 20 ]
both_seen() { [ "$left_old" -gt 0 ] && [ "$left_new" -gt 0 ]; }
check "... $left_old kills left the record as it was, $left_new with the edit" both_seen
check "... among them the write of the record" [ "$(printf '%s\n' "${killed_at[@]}" | grep -cxE 'write|pwrite64')" -ge 1 ]

release_file && status=0 || status=$?
check "the holding node quits with exit code 0" [ "$status" -eq 0 ]
check "no lock left on users.dat" [ -z "$(locks "$d/users.dat")" ]
KAVRO_LOCK_WAIT=0 run_tool "$d" maint /D30
check "maint, which may not wait, then has the file: exit code 0" [ "$(cat "$d/status")" = 0 ]
check "... and ends its run" grep -qx "All done. *" <(rows "$d")
# The demo's players last called years ago: all of them go, and the user file with them.
check "... removing all 12 demo players, leaving no users.dat and no Temp.Dat" \
  [ "$(grep -c '^Removing ' <(rows "$d"))|$(entries "$d")" = "12|dump kavro.cfg kv1.dat status stderr stdout users.lck" ]
finish
