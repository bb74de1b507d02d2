#!/usr/bin/env bash
# Two usered nodes on one users.dat, each with its own drop file and a caller on a TCP line
# of its own: edits of different fields of one record, and of different records, all land;
# a delete is refused while the other node is on the file and changes nothing, and runs once
# that node has quit; then twenty rounds of such edits at varied moments lose nothing.
source "$(dirname "$0")/lib/common.sh"
source "$lib/door.sh"
source "$lib/nodes.sh"
source "$lib/tools.sh"

g="$work/game"
node_dir "$g" node1 node2
cp "$g/users.dat" "$work/orig"
m="$work/marks"  # where the callers mark the steps they took, for each other and for us
mkdir "$m"

# waits_for PATH: until a caller has marked PATH (30 s at most).
waits_for() { for _ in $(seq 600); do [ -e "$1" ] && return 0; sleep 0.05; done; echo "no $1" >&2; return 1; }

# Node 1 sets the city of record 4 once node 2 shows record 4, then the city of record 7;
# node 2 sets the state of record 4 after node 1's save, having read it before, then the
# state of record 9. Then node 1 tries to delete record 2 while node 2 is on the file, and
# again once node 2 has quit.
start_node "$g" node1
start_node "$g" node2
node_caller "$g" node1 'expect:RECORD NUMBER 1 OF 12' 'send:...' 'expect:RECORD NUMBER 4 OF 12' \
  "await:$m/2.at4" 'send:g' 'expect:What city is this user calling from : ' 'send:Fargo\r' \
  'expect:RECORD NUMBER 4 OF 12' "mark:$m/1.saved4" \
  'send:...' 'expect:RECORD NUMBER 7 OF 12' 'send:g' 'expect:What city is this user calling from : ' \
  'send:Bemidji\r' 'expect:RECORD NUMBER 7 OF 12' "mark:$m/1.saved7" "await:$m/kept" \
  'send:y' 'expect:Jump to which record : ' 'send:2\r' 'expect:RECORD NUMBER 2 OF 12' \
  'send:x' 'expect:Are you sure you want to delete this record?' 'send:y' \
  'expect:The user file is in use on another node; try again later.' 'expect:PAUSE' "mark:$m/1.refused" \
  "await:$m/checked" 'send: ' 'expect:RECORD NUMBER 2 OF 12' "await:$m/2.gone" \
  'send:x' 'expect:Are you sure you want to delete this record?' 'send:y' 'expect:RECORD NUMBER 2 OF 11' \
  'send:q' until-closed > "$work/caller1.log" 2>&1 &
caller1=$!
node_caller "$g" node2 'expect:RECORD NUMBER 1 OF 12' 'send:...' 'expect:RECORD NUMBER 4 OF 12' "mark:$m/2.at4" \
  "await:$m/1.saved4" 'send:i' 'expect:What state is this user calling from : ' 'send:nd\r' \
  'expect:RECORD NUMBER 4 OF 12' 'expect:Fargo' 'expect:ND' \
  'send:y' 'expect:Jump to which record : ' 'send:9\r' 'expect:RECORD NUMBER 9 OF 12' \
  'send:i' 'expect:What state is this user calling from : ' 'send:wi\r' 'expect:RECORD NUMBER 9 OF 12' \
  "mark:$m/2.saved9" "await:$m/checked" 'send:q' until-closed > "$work/caller2.log" 2>&1 &
caller2=$!

cp "$work/orig" "$work/edited"
set_fields "$work/edited" 4 city Fargo 4 state ND 7 city Bemidji 9 state WI
field() {  # N FIELD: the text of a field of record N as the file has it now
  python3 -c "
import sys
r = open('$g/users.dat', 'rb').read()[($1 - 1) * 1070:$1 * 1070]
at = {'city': 529, 'state': 785}['$2']
print(r[at + 1:at + 1 + r[at]].decode('cp437'))"
}
if waits_for "$m/1.saved7" && waits_for "$m/2.saved9"; then
  check "one record, two fields: node 1's city and node 2's state are both in record 4" \
    [ "$(field 4 city)|$(field 4 state)" = "Fargo|ND" ]
  check "two records: node 1's city of record 7 and node 2's state of record 9 both landed" \
    [ "$(field 7 city)|$(field 9 state)" = "Bemidji|WI" ]
  check "the four edits changed nothing else, byte for byte" cmp "$g/users.dat" "$work/edited"
  cp "$g/users.dat" "$work/kept"
fi
touch "$m/kept"
if waits_for "$m/1.refused"; then
  check "the refused delete left users.dat as it was, byte for byte" cmp "$g/users.dat" "$work/kept"
  check "the refused delete: both nodes still hold the file in use, no record locked" \
    locks_become "$g/users.dat" $'READ use\nREAD use'
  check "the refused delete left no temp.dat" [ "$(entries "$g")" = "kavro.cfg kv1.dat node1 node2 users.dat" ]
fi
touch "$m/checked"
wait "$caller2" && status=0 || status=$?
check "node 2's caller: record 4 read before node 1's save, its state set after, with node 1's city on the screen" \
  [ "$status" -eq 0 ]
[ "$status" -eq 0 ] || cat "$work/caller2.log"
check "node 2 quits with exit code 0" node_exited "$g" node2 0
touch "$m/2.gone"
wait "$caller1" && status=0 || status=$?
check "node 1's caller: city of 4 and 7, the delete refused with the message and the pause, then done" [ "$status" -eq 0 ]
[ "$status" -eq 0 ] || cat "$work/caller1.log"
check "node 1 quits with exit code 0" node_exited "$g" node1 0
check "the delete once node 2 had gone: the 11 others, in order" \
  cmp "$g/users.dat" <(records "$work/edited" 1070 0 2 3 4 5 6 7 8 9 10 11)
check "the nodes read their own drop files and left nothing in the game directory" \
  [ "$(entries "$g")" = "kavro.cfg kv1.dat node1 node2 users.dat" ]
check "no lock is left" locks_become "$g/users.dat" ""

# Twenty rounds on 60 players, at varied moments: in each, both nodes jump to a record of
# their own, or both to the same one, and each sets a field after a random pause. Every
# round has records no other round touches, so a lost or doubled write shows at the end.
seed=${KAVRO_TEST_SEED:-$$}
echo "rounds: seed $seed (KAVRO_TEST_SEED)"
RANDOM=$seed
users make "$g/users.dat" new 60
cp "$g/users.dat" "$work/expected"
mapfile -t order < <(seq 60 | shuf --random-source=<(yes "$seed"))
moment() { printf 'pause:0.%02d' $((RANDOM % 30)); }
steps1=('expect:RECORD NUMBER 1 OF 60')
steps2=('expect:RECORD NUMBER 1 OF 60')
same=0 edits=()
letters=ABCDEFGHIJKLMNOPQRST
for k in $(seq 20); do
  r1=${order[$((2 * k - 2))]} r2=${order[$((2 * k - 1))]}
  if [ $((RANDOM % 2)) -eq 0 ]; then r2=$r1; same=$((same + 1)); field2=state; else field2=city; fi
  city=$(printf 'Town%02d' "$k")
  # A state has two letters: a letter of the round's own and Q.
  text2=$([ "$field2" = city ] && printf 'Lake%02d' "$k" || printf '%sQ' "${letters:$((k - 1)):1}")
  steps1+=("mark:$m/1.round$k" "await:$m/2.round$k" "$(moment)" 'send:y' 'expect:Jump to which record : '
           "send:$r1\\r" "expect:RECORD NUMBER $r1 OF 60" "$(moment)" 'send:g'
           'expect:What city is this user calling from : ' "send:$city\\r" "expect:RECORD NUMBER $r1 OF 60")
  prompt2=$([ "$field2" = city ] && echo 'What city is this user calling from : ' || echo 'What state is this user calling from : ')
  key2=$([ "$field2" = city ] && echo g || echo i)
  steps2+=("mark:$m/2.round$k" "await:$m/1.round$k" "$(moment)" 'send:y' 'expect:Jump to which record : '
           "send:$r2\\r" "expect:RECORD NUMBER $r2 OF 60" "$(moment)" "send:$key2"
           "expect:$prompt2" "send:$text2\\r" "expect:RECORD NUMBER $r2 OF 60")
  edits+=("$r1" city "$city" "$r2" "$field2" "$text2")
done
set_fields "$work/expected" "${edits[@]}"
steps1+=('send:q' until-closed)
steps2+=('send:q' until-closed)
rm -f "$m"/*.round*
start_node "$g" node1
start_node "$g" node2
node_caller "$g" node1 "${steps1[@]}" > "$work/caller1.log" 2>&1 &
caller1=$!
check "rounds: node 2's caller set its twenty fields" node_caller "$g" node2 "${steps2[@]}"
wait "$caller1" && status=0 || status=$?
check "rounds: node 1's caller set its twenty cities" [ "$status" -eq 0 ]
[ "$status" -eq 0 ] || cat "$work/caller1.log"
check "rounds: node 1 quits with exit code 0" node_exited "$g" node1 0
check "rounds: node 2 quits with exit code 0" node_exited "$g" node2 0
check "rounds: all forty edits ($same rounds on one record) are in the file, nothing else changed" \
  cmp "$g/users.dat" "$work/expected"
check "rounds: the 60 aliases, each once and in order" \
  [ "$(users aliases "$g/users.dat" new | tr '\n' ' ')" = "$(printf 'Stays%05d ' $(seq 0 59))" ]
finish
