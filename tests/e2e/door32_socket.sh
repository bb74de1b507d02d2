#!/usr/bin/env bash
# usered as a native door of a Linux BBS that hands its caller over in DOOR32.SYS: the BBS
# (door32_bbs.py) accepts a telnet caller, writes the socket's descriptor into the drop file
# and starts the door with nothing but its drop path and that descriptor inherited, no
# KAVRO_COM1. The caller edits the city of record 2 and quits; the door ends with exit code
# 0, and the BBS goes on with the call on the socket it handed down. A handle that is no
# connection refuses the start with one line and exit code 2, users.dat untouched.
source "$(dirname "$0")/lib/common.sh"
python=$(pyte_python)

game="$work/game"
node="$game/Node3"
mkdir -p "$node"
"$bin/make_demo_data" "$game" >/dev/null
sed -i 's/^BBSTYPE LOCAL/BBSTYPE DOOR32/' "$game/kavro.cfg"
city_of_record() {  # N
  python3 -c "
d = open('$game/users.dat', 'rb').read()[($1 - 1) * 1070:$1 * 1070]
print(d[529 + 1:529 + 1 + d[529]].decode('cp437'))"
}
row() { dump "$game/final.dump" text 1 "$1" 80 | sed 's/ *$//'; }

port=$(free_port)
"$python" "$lib/door32_bbs.py" "$port" "$bin" "$game" "$node" > "$work/bbs.out" 2>&1 &
bbs=$!
check "the telnet caller edits the city of record 2, quits and is back at the BBS" \
  "$python" "$lib/caller.py" --telnet "$port" "$work/caller.bin" telnet-offer \
  'expect:RECORD NUMBER 1 OF 12' 'send:.' 'expect:RECORD NUMBER 2 OF 12' 'send:g' \
  'expect:What city is this user calling from : ' 'send:Fargo\r' 'expect:RECORD NUMBER 2 OF 12' \
  'expect:\e[13;56f' 'send:Q' 'expect:Back at the BBS.' hang-up
check "the BBS saw the caller hang up after its own line" wait "$bbs"
check "the door ended with exit code 0" [ "$(cat "$game/exit")" = 0 ]
check "nothing on the door's standard error" [ ! -s "$game/stderr" ]
check "the socket is back with the BBS as it handed it over" [ "$(cat "$game/after")" = blocking ]
check "users.dat holds the new city of record 2" [ "$(city_of_record 2)" = "Fargo" ]
check "users.dat keeps its 12 records" [ "$(stat -c %s "$game/users.dat")" -eq $((12 * 1070)) ]
check "the drop file's caller is on the status row" [ "$(dump "$game/final.dump" text 1 25 15)" = "MARTA QUELLING " ]

# A handle the BBS never opened, and one that is a plain file: no start, one line, code 2.
cp "$game/users.dat" "$work/users.before"
refused() {  # HANDLE REASON
  sed "2s/.*/$1/" "$lib/../../fixtures/dropfiles/door32.sys.telnet" > "$node/door32.sys"
  rm -f "$game/final.dump"
  set +e
  (cd "$game" && env -u KAVRO_COM1 KAVRO_CONSOLE=none KAVRO_SCREEN_DUMP="$game/final.dump" \
     timeout 20 "$bin/usered" "/P$node" </dev/null >"$work/stdout" 2>"$work/stderr" 5<>"$work/notes")
  status=$?
  set -e
  check "handle $1: exit code 2" [ "$status" -eq 2 ]
  check "handle $1: one line says why" grep -qxE \
    "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8} node 3 usered: the drop file's COM1 handle: descriptor $1 $2; .+ KAVRO_COM1" \
    "$work/stderr"
  check "handle $1: and nothing else" [ "$(wc -l < "$work/stderr")" -eq 1 ]
  check "handle $1: the sysop's screen got as far as the drop file" never_past_the_drop_file
}
never_past_the_drop_file() {
  [ -s "$game/final.dump" ] && [ "$(row 1)" = 'Opening "DOOR32.SYS".' ] && [ -z "$(row 2)" ]
}
refused 250 "is not open"
refused 5 "is not a socket or a terminal"
check "the refused starts left users.dat as it was" cmp -s "$game/users.dat" "$work/users.before"
finish
