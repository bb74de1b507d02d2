#!/usr/bin/env bash
# The guide's "Several nodes", set up from the installed guide and examples as a sysop does:
# three nodes of a BBS that hands over its callers' telnet sockets with DOOR.SYS, one game
# directory, the one kavro-door-socket wrapper, the door command giving each call its node.
# Before the consoles directory is made, a node refuses to start and says which directory to
# make and for whom; made as the guide has it, the three run at once, each with a telnet
# caller of its own. The sysop attaches to each node's console by the guide's command (node
# 2's as the guide writes it): each status row shows its own node and caller. The timer's
# purge, started meanwhile, waits for the nodes; the callers hang up, each node's line on the
# failure log (its standard error, and the one KAVRO_LOG of them all) names its own node, and
# the purge then removes the players the timer's days condemn.
source "$(dirname "$0")/lib/common.sh"
source "$lib/door.sh"
source "$lib/tools.sh"
source "$lib/installed.sh"
installed_copy
account=$(id -un)  # the BBS, and so its doors, run as the test

game="$work/kavro"
doorsys_game "$game"
# Twelve players; the two gone longer than the timer's 60 days are the purge's.
players=(Ada=0 Bo=3 Cy=59 Gone=61 Di=7 Ed=1 Fay=30 Lost=400 Gus=2 Hal=5 Ivy=60 Jo=12)
users dated "$game/users.dat" "${players[@]}"
deploy kavro-door-socket "$game"
# The guide's one failure log of all the nodes, in the wrapper as it says.
log_line=$(grep -o 'export KAVRO_LOG=[^`]*' "$guide" | sed "s#/srv/bbs/kavro#$game#" | head -1)
check "the guide gives the failure log's line for the wrapper" [ "$log_line" = "export KAVRO_LOG=$game/failures.log" ]
sed -i "/^cd /a $log_line" "$deployed"

# The BBS's node directories, each with the DOOR.SYS of its call: callers of their own names.
bbs="$work/bbs"
names=("" "Ada Lind" "Bo Ness" "Cy Dahl")
for n in 1 2 3; do
  mkdir -p "$bbs/node$n"
  sed "10s/.*/${names[$n]}/" "$docs/examples/remote/DOOR.SYS" > "$bbs/node$n/DOOR.SYS"
done
call() {  # CALL N ARGS...: node N's telnet caller (guide_calls.py's bbs-CALL), the door started
  # by the BBS's door command
  local what=$1 n=$2; shift 2
  "$python" "$lib/guide_calls.py" "bbs-$what" fd "$bbs/node$n" "$@" "$deployed" "$n" "$bbs/node$n" "{fd}"
}

call ends 1
check "without the consoles directory the door ends with exit code 2" [ "$(cat "$bbs/node1/exit")" = 2 ]
check "one line on standard error says which directory to make, and for whom" \
  grep -qx ".* kavro-usered: KAVRO_CONSOLE: cannot link the pseudo-terminal at $game/consoles/node1: no directory $game/consoles; create it for $account, the account the door runs as (install -d -o $account -m 750 $game/consoles)" \
  "$bbs/node1/stderr"
check "and nothing else" [ "$(wc -l < "$bbs/node1/stderr")" -eq 1 ]
check "the failure log has that line" cmp -s "$bbs/node1/stderr" "$game/failures.log"
rm "$game/failures.log"

check "the guide's consoles directory is made as it says" guide_step "$guide" "install -d -o bbs" "$game"
check "the consoles directory is the door's account's, closed to others" \
  [ "$(stat -c '%U %a' "$game/consoles")" = "$account 750" ]

marks="$work/marks"
mkdir "$marks"
for n in 1 2 3; do
  call call-held "$n" "$marks/$n.up" "$marks/hang-up" >"$work/caller$n.log" 2>&1 &
  callers[n]=$!
done
for n in 1 2 3; do check "node $n: its caller sees the record screen" appears "$marks/$n.up"; done
links=$(for n in 1 2 3; do readlink "$game/consoles/node$n"; done | sort -u | wc -l)
check "each node links a pseudo-terminal of its own" [ "$links" -eq 3 ]

# The sysop at a terminal for each node's console; node 2's command is the guide's.
watch=$(sed -n '/^## Watching a node/,/^## /p' "$guide" | grep '^picocom ' | sed "s#/srv/bbs/kavro#$game#g")
check "the guide attaches to node 2 by its console link" [ "$watch" = "picocom -q --nolock $game/consoles/node2" ]
mkdir "$work/sysop"
tmux_start "$work/sysop" "$watch"
tmux_also node1 "${watch/node2/node1}"
tmux_also node3 "${watch/node2/node3}"
for n in 1 2 3; do
  if [ "$n" = 2 ]; then at=door; else at=node$n; fi
  check "node $n's console: the record screen" wait_for 40 2 "RECORD NUMBER 1 OF 12"
  check "node $n's console: its status row shows node $n" door_is_up "$n"
  check "node $n's console: the status row's caller is node $n's" wait_for 1 25 "${names[$n]^^}"
done

# The timer's purge as its service runs it, meanwhile: it waits for the nodes.
units="$prefix/lib/systemd/system"
days=$(sed -n 's/^Environment=MAINT_DAYS=//p' "$units/kavro-maint@.service")
purge=$(sed -n 's/^ExecStart=//p' "$units/kavro-maint@.service")
purge=${purge//'${MAINT_DAYS}'/$days}
(cd "$game" && status=0 && KAVRO_CONSOLE=none timeout 30 $purge </dev/null >"$work/purge.out" 2>"$work/purge.err" ||
   status=$?; echo "$status" > "$work/purge.exit") &
waits() { for _ in $(seq 200); do grep -q "$1" "$work/purge.err" 2>/dev/null && return 0; sleep 0.05; done; return 1; }
check "the purge beside the nodes says it waits for them" waits '^users.dat is in use by another program; waiting up to'
check "and changes nothing meanwhile" [ "$(users aliases "$game/users.dat" new | wc -l)" -eq 12 ]

touch "$marks/hang-up"
for n in 1 2 3; do
  check "node $n: its caller hangs up and the door command ends" wait "${callers[n]}"
  check "node $n: the door's exit code is 0" [ "$(cat "$bbs/node$n/exit")" = 0 ]
  check "node $n: its line on standard error names node $n" \
    grep -qx ".* node $n kavro-usered: .* lost its carrier; .*" "$bbs/node$n/stderr"
  check "node $n: and nothing else" [ "$(wc -l < "$bbs/node$n/stderr")" -eq 1 ]
  check "node $n: its console's link is gone" [ ! -L "$game/consoles/node$n" ]
done
check "the one failure log has a line of each node" \
  [ "$(sed -n 's/^.* node \([0-9]*\) kavro-usered: .* lost its carrier; .*$/\1/p' "$game/failures.log" | sort | tr '\n' ' ')" = "1 2 3 " ]
check "and no other" [ "$(wc -l < "$game/failures.log")" -eq 3 ]

done_purging() { for _ in $(seq 200); do [ -s "$work/purge.exit" ] && return 0; sleep 0.05; done; return 1; }
check "the purge goes on once the nodes have left" done_purging
check "the purge ends with exit code 0" [ "$(cat "$work/purge.exit")" = 0 ]
stay=$(for p in "${players[@]}"; do [ "${p#*=}" -gt "$days" ] || echo "${p%=*}"; done)
kept=$(wc -l <<<"$stay")
check "the purge removed the players gone more than $days days" [ "$(users aliases "$game/users.dat" new)" = "$stay" ]
check "its account says so" \
  grep -qx "removed $((${#players[@]} - kept)) of ${#players[@]} players, $kept stay" "$work/purge.out"
finish
