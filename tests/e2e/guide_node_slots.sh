#!/usr/bin/env bash
# The guide's remote nodes behind systemd's socket activation, set up from the installed
# guide and examples as a sysop does (the remote nodes and the consoles directory by the
# guide's commands) and tried by the guide's systemd-socket-activate command, which accepts
# as the socket unit does and runs what the service runs, the wrapper kavro-door-net. Two
# telnet callers at once get nodes 1 and 2: a console link each, whose status rows show their
# nodes. Once the first has hung up and its door has ended, node 1 is free, and the next
# caller takes it while node 2 goes on; the next two take nodes 3 and 4, and a caller who
# finds all four busy is told so and let go. Each door's line on the failure log names its
# node.
source "$(dirname "$0")/lib/common.sh"
source "$lib/door.sh"
source "$lib/installed.sh"
installed_copy
account=$(id -un)  # systemd-socket-activate runs the service's command as the test

game="$work/kavro"
doorsys_game "$game"
check "the guide's consoles directory is made as it says" guide_step "$guide" "install -d -o bbs" "$game"
check "the guide's remote nodes are made as it says" guide_step "$guide" "examples/remote/DOOR.SYS" "$game"
deploy kavro-door-net "$game"
wrapper=$deployed
deploy kavro-usered@.service "$game"
check "the service runs the wrapper" [ "$(sed -n 's/^ExecStart=//p' "$deployed")" = "$wrapper" ]

port=$(free_port)
trial=$(guide_block "$guide" sh "systemd-socket-activate -l" |
        sed "s#/usr/local/bin/kavro-door-net#$wrapper#; s#127\.0\.0\.1:2323#127.0.0.1:$port#")
check "the guide's trial runs the service's command" [ "$trial" = \
  "systemd-socket-activate -l 127.0.0.1:$port -a --inetd $wrapper" ]
read -ra trial <<<"$trial"
"${trial[@]}" >"$work/activate.log" 2>&1 &
activate=$!
trap 'kill "$activate" 2>/dev/null || true; tmux_stop; rm -rf "$work"' EXIT
check "systemd-socket-activate listens" listening "$port"

marks="$work/marks"
mkdir "$marks"
callers=()
# caller NAME: a telnet caller who reaches the record screen, marks NAME.up and hangs up once
# NAME.hang-up is there.
caller() {
  "$python" "$lib/guide_calls.py" telnet-call-held "$port" "$marks/$1.up" "$marks/$1.hang-up" >"$work/$1.log" 2>&1 &
  callers+=("$1=$!")
}
up() { appears "$marks/$1.up"; }
linked() { [ -L "$game/consoles/node$1" ]; }
appears_link() { for _ in $(seq 200); do linked "$1" && return 0; sleep 0.05; done; return 1; }
unlinked() { for _ in $(seq 200); do [ ! -L "$game/consoles/node$1" ] && return 0; sleep 0.05; done; return 1; }
hang_up() {  # NAME: the caller hangs up; true once it has, every step of its call as expected
  touch "$marks/$1.hang-up"
  local c
  for c in "${callers[@]}"; do [ "${c%=*}" != "$1" ] || wait "${c#*=}" || { cat "$work/$1.log" >&2; return 1; }; done
}
# free N: node N's directory is not locked any more (10 s at most).
free() { for _ in $(seq 200); do flock -n "$game/remote/node$1" true && return 0; sleep 0.05; done; return 1; }

# console_shows N: the sysop attached to node N's console sees its record screen and the
# status row of node N.
mkdir "$work/sysop"
attached=0
console_shows() {
  attached=$((attached + 1))
  if [ "$attached" = 1 ]; then
    tmux_start "$work/sysop" "picocom -q --nolock $game/consoles/node$1"
    at=door
  else
    tmux_also "look$attached" "picocom -q --nolock $game/consoles/node$1"
    at="look$attached"
  fi
  wait_for 40 2 "RECORD NUMBER 1 OF 12" && door_is_up "$1"
}

# Each caller is let in once the one before has its node, so that the nodes go in the order
# of the calls; their doors start meanwhile side by side.
caller first
check "the first caller has node 1's console link" appears_link 1
caller second
check "a second caller at the same time has node 2's" appears_link 2
check "the first caller reaches the record screen" up first
check "and the second" up second
check "two links to two pseudo-terminals" [ "$(readlink "$game/consoles/node1")" != "$(readlink "$game/consoles/node2")" ]
check "node 1's console shows node 1" console_shows 1
check "node 2's console shows node 2" console_shows 2

check "the first caller hangs up" hang_up first
check "node 1's door ends: its link goes" unlinked 1
check "and node 1 is free again" free 1
check "node 2 goes on" linked 2
caller third
check "the next caller has node 1, the freed one" appears_link 1
caller fourth
check "the one after has node 3" appears_link 3
caller fifth
check "and the next node 4" appears_link 4
for name in third fourth fifth; do check "the $name caller reaches the record screen" up "$name"; done
check "node 1's console shows node 1 again" console_shows 1
check "a caller who finds every node busy is told so and let go" \
  "$python" "$lib/guide_calls.py" turned-away "$port"
check "the four calls on the nodes go on" eval 'linked 1 && linked 2 && linked 3 && linked 4'

for name in second third fourth fifth; do check "the $name caller hangs up" hang_up "$name"; done
for n in 1 2 3 4; do check "node $n's door ends: its link goes" unlinked "$n"; done
check "each door's line on the failure log names its node: 1 twice, 2, 3 and 4" \
  [ "$(sed -n 's/^.* node \([0-9]*\) kavro-usered: .* lost its carrier; .*$/\1/p' "$work/activate.log" | sort |
       tr '\n' ' ')" = "1 1 2 3 4 " ]
finish
