#!/usr/bin/env bash
# maint and convert while a usered node is on the user file: each says it waits, waits
# KAVRO_LOCK_WAIT seconds for it, then says the file is in use, ends with exit code 32 and
# changes nothing; a node that quits while one waits lets it go on; with no node there they
# run as before. How long they wait is the unit tests' (on a virtual clock): here, that
# they do. Each program is a case of its own (the second argument), run side by side:
# cases: maint convert
source "$(dirname "$0")/lib/common.sh"
program=${2:?program}
source "$lib/tools.sh"
source "$lib/nodes.sh"

refusal="users.dat is in use by another program; try again later."
waiting="users.dat is in use by another program; waiting up to"
shows() { grep -qxF "$2" <(rows "$1"); }  # DIR TEXT: a row reads TEXT
# says_it_waits DIR: until the program's standard error says it waits (10 s at most).
says_it_waits() {
  for _ in $(seq 200); do grep -qF "$waiting" "$1/stderr" 2>/dev/null && return 0; sleep 0.05; done
  return 1
}
game() {  # DIR: the demo's control and screen files for the node
  mkdir "$1" && "$bin/make_demo_data" "$1" >/dev/null
}

# maint: Over and Ancient go at /D30.
beside_maint() {
  d="$work/maint"
  game "$d"
  users dated "$d/users.dat" Edge=30 Over=31 Today=0 Ancient=20000
  cp "$d/users.dat" "$work/maint.orig"
  hold_file "$d"
  KAVRO_LOCK_WAIT=2 run_tool "$d" maint /D30
  check "maint beside a node: exit code 32" [ "$(cat "$d/status")" = 32 ]
  check "maint beside a node: says it waits, on its screen" shows "$d" "$waiting 2 s (Ctrl-C gives up)"
  check "maint beside a node: ... and on standard error" grep -qxF "$waiting 2 s (Ctrl-C gives up)" "$d/stderr"
  check "maint beside a node: says the file is in use" shows "$d" "$refusal"
  check "maint beside a node: removed nobody on the screen" bash -c "! grep -q Removing '$d/dump'"
  check "maint beside a node: users.dat unchanged" cmp -s "$d/users.dat" "$work/maint.orig"
  check "maint beside a node: no Temp.Dat" [ "$(entries "$d")" = "dump kavro.cfg kv1.dat status stderr stdout users.dat users.lck" ]
  check "maint beside a node: the node still holds the file" holding "$d"

  # The node quits while maint waits: maint goes on at once and purges. The first run's
  # standard error goes first, so that what says the wait is this run's.
  rm -f "$d/status" "$d/stderr"
  KAVRO_LOCK_WAIT=30 run_tool "$d" maint /D30 &
  maint=$!
  check "maint waiting for the node: says it waits" says_it_waits "$d"
  check "maint waiting for the node: still running" [ ! -e "$d/status" ]
  release_file && status=0 || status=$?
  check "the node quits with exit code 0" [ "$status" -eq 0 ]
  wait "$maint"
  check "maint once the node has gone: exit code 0" [ "$(cat "$d/status")" = 0 ]
  check "maint once the node has gone: it had said it waited, then Over and Ancient removed" \
    [ "$(row "$d" 6)|$(row "$d" 7)|$(row "$d" 8)|$(row "$d" 9)" = "$waiting 30 s (Ctrl-C gives up)|Removing Over....|Removing Ancient....|All done." ]
  check "maint once the node has gone: the players who stay, byte for byte" \
    cmp -s "$d/users.dat" <(records "$work/maint.orig" 1070 0 2)
  check "maint once the node has gone: no Temp.Dat, no lock" \
    [ "$(entries "$d")|$(locks "$d/users.dat")" = "dump kavro.cfg kv1.dat status stderr stdout users.dat users.lck|" ]
}

# convert on a user file of the old layout, which a node has open.
beside_convert() {
  d="$work/convert"
  game "$d"
  users make "$d/users.dat" old 5
  cp "$d/users.dat" "$work/convert.orig"
  printf '17\r\n4\r\nmail of the game\r\n' > "$d/messages.dat"
  cp "$d/messages.dat" "$work/messages.orig"
  hold_file "$d"
  KAVRO_LOCK_WAIT=2 run_tool "$d" convert
  check "convert beside a node: exit code 32" [ "$(cat "$d/status")" = 32 ]
  check "convert beside a node: says it waits, on its screen" shows "$d" "$waiting 2 s (Ctrl-C gives up)"
  check "convert beside a node: says the file is in use" shows "$d" "$refusal"
  check "convert beside a node: users.dat unchanged" cmp -s "$d/users.dat" "$work/convert.orig"
  check "convert beside a node: messages.dat unchanged" cmp -s "$d/messages.dat" "$work/messages.orig"
  check "convert beside a node: no newuser.dat, no old.dat" \
    [ "$(entries "$d")" = "dump kavro.cfg kv1.dat messages.dat status stderr stdout users.dat users.lck" ]
  check "convert beside a node: the node still holds the file" holding "$d"
  release_file && status=0 || status=$?
  check "the node on the old file quits with exit code 0" [ "$status" -eq 0 ]
  run_tool "$d" convert
  users convert "$work/convert.orig" "$work/convert.new"
  check "convert with no node: exit code 0" [ "$(cat "$d/status")" = 0 ]
  check "convert with no node: users.dat converted" cmp -s "$d/users.dat" "$work/convert.new"
  check "convert with no node: old.dat the old file" cmp -s "$d/old.dat" "$work/convert.orig"
  check "convert with no node: messages.dat reset" [ "$(od -An -tx1 "$d/messages.dat" | tr -d ' \n')" = 300d0a300d0a ]
  check "convert with no node: no newuser.dat, no lock" \
    [ "$(entries "$d")|$(locks "$d/users.dat")" = "dump kavro.cfg kv1.dat messages.dat old.dat status stderr stdout users.dat users.lck|" ]
}

case $program in
  maint) beside_maint ;;
  convert) beside_convert ;;
  *) echo "no case $program" >&2; exit 2 ;;
esac
finish
