#!/usr/bin/env bash
# Two nodes on a user file of 6,000 players confirm a delete at the same moment, twenty
# times: each is on the file while the other tries, so both are refused with the message,
# users.dat stays byte for byte as it was, both nodes still count 6,000 players and end with
# exit code 0. Four pairs of calls of five trials each, in one game directory.
source "$(dirname "$0")/lib/common.sh"
source "$lib/door.sh"
source "$lib/nodes.sh"
source "$lib/tools.sh"

g="$work/game"
node_dir "$g" node1 node2
users make "$g/users.dat" new 6000
cp "$g/users.dat" "$work/orig"
m="$work/marks"
mkdir "$m"
seed=${KAVRO_TEST_SEED:-$$}
echo "seed $seed (KAVRO_TEST_SEED)"
RANDOM=$seed

# trial_steps NODE OTHER TRIAL RECORD: one trial's steps for NODE's caller: to RECORD, X,
# and the Y confirming the delete once OTHER's caller is there too; the refusal and the
# pause; after our look at the file, a key and the record screen again.
trial_steps() {
  local me=$1 other=$2 t=$3 r=$4
  steps+=('send:y' 'expect:Jump to which record : ' "send:$r\\r" "expect:RECORD NUMBER $r OF 6000"
          'send:x' 'expect:Are you sure you want to delete this record?' "mark:$m/$me.ready$t" "await:$m/$other.ready$t"
          'send:y' 'expect:The user file is in use on another node; try again later.' 'expect:PAUSE'
          "mark:$m/$me.refused$t" "await:$m/checked$t" 'send: ' "expect:RECORD NUMBER $r OF 6000")
}
waits_for() { for _ in $(seq 600); do [ -e "$1" ] && return 0; sleep 0.05; done; echo "no $1" >&2; return 1; }

refused=0 kept=0 shared=0 calls_ok=0 exits_ok=0
for pair in 1 2 3 4; do
  first=$(((pair - 1) * 5 + 1)) last=$((pair * 5))
  start_node "$g" node1
  start_node "$g" node2
  for node in node1 node2; do
    other=$([ "$node" = node1 ] && echo node2 || echo node1)
    steps=('expect:RECORD NUMBER 1 OF 6000')
    for t in $(seq "$first" "$last"); do trial_steps "$node" "$other" "$t" $((RANDOM % 6000 + 1)); done
    steps+=('send:q' until-closed)
    node_caller "$g" "$node" "${steps[@]}" > "$work/$node.log" 2>&1 &
    eval "caller_$node=\$!"
  done
  for t in $(seq "$first" "$last"); do
    if waits_for "$m/node1.refused$t" && waits_for "$m/node2.refused$t"; then
      refused=$((refused + 1))
      if cmp -s "$g/users.dat" "$work/orig"; then
        kept=$((kept + 1))
      else
        fail "trial $t: users.dat changed; put back for the next trial"
        cp "$work/orig" "$g/users.dat"
      fi
      if locks_become "$g/users.dat" $'READ use\nREAD use'; then shared=$((shared + 1)); fi
    fi
    touch "$m/checked$t"
  done
  for node in node1 node2; do
    eval "pid=\$caller_$node"
    if wait "$pid"; then calls_ok=$((calls_ok + 1)); else cat "$work/$node.log"; fi
    if node_exited "$g" "$node" 0; then exits_ok=$((exits_ok + 1)); fi
  done
  [ "$(entries "$g")" = "kavro.cfg kv1.dat node1 node2 users.dat" ] || fail "pair $pair left $(entries "$g")"
done
check "all 20 trials: both nodes refused with the message and the pause ($refused)" [ "$refused" -eq 20 ]
check "... users.dat byte for byte as it was after each ($kept)" [ "$kept" -eq 20 ]
check "... both nodes still holding the file, nothing else locked ($shared)" [ "$shared" -eq 20 ]
check "all 8 calls: every record screen after a refusal counted 6000 players ($calls_ok)" [ "$calls_ok" -eq 8 ]
check "all 8 nodes ended with exit code 0 ($exits_ok)" [ "$exits_ok" -eq 8 ]
check "the 6000 players, each once and in order" \
  [ "$(users aliases "$g/users.dat" new | sort -u | wc -l)|$(users aliases "$g/users.dat" new | tail -1)" = "6000|Stays05999" ]
finish
