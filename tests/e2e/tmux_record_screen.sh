#!/usr/bin/env bash
# usered at a real terminal: tmux runs it on the demo data; the pane, colours included, is
# read as a person sees it, and Q typed at it ends the program with exit code 0.
source "$(dirname "$0")/lib/common.sh"
"$bin/make_demo_data" "$work" >/dev/null
sock="kavro-e2e-$$"
tmux_() { tmux -L "$sock" -f /dev/null "$@"; }
trap 'tmux_ kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

tmux_ new-session -d -x 80 -y 25 -s door \
  "cd '$work' && '$bin/usered'; echo \$? > '$work/exit'; sleep 2"

screen() { tmux_ capture-pane -e -p -t door > "$work/pane"; }
pane() { python3 "$lib/tmux_screen.py" "$work/pane" "$@"; }

# The demo control file says BBSTYPE LOCAL: the local logon comes first, and Enter takes the
# sysop's name.
for _ in $(seq 100); do
  screen
  [ "$(pane text 1 7 1)" = ">" ] && break
  sleep 0.1
done
check "the local logon box" [ "$(pane text 1 3 33)" = "│          Local Logon          │" ]
tmux_ send-keys -t door Enter

for _ in $(seq 100); do
  screen
  [ "$(pane text 40 2 14)" = "RECORD NUMBER " ] && break
  sleep 0.1
done

check "\"RECORD NUMBER 1 OF 12\" at column 40, row 2" [ "$(pane text 40 2 21)" = "RECORD NUMBER 1 OF 12" ]
check "the record number line is yellow on blue" [ "$(pane colours 40 2)" = "14 1" ]
check "the count is yellow on blue" [ "$(pane colours 59 2)" = "14 1" ]

field() {  # col row text
  check "\"$3\" at column $1, row $2" [ "$(pane text "$1" "$2" "${#3}")" = "$3" ]
  check "\"$3\" in light cyan on black" [ "$(pane colours "$1" "$2")" = "11 0" ]
}
field 18 4 "MARTHA"
field 18 5 "QUELLING"
field 18 7 "Nightjar"
field 18 8 "Straight"
field 18 9 "Duluth"
field 18 10 "MN"
field 63 7 "7/4/1995"
field 63 8 "Married"
field 63 9 "Female"
field 63 10 "12"

tmux_ send-keys -t door "q"
for _ in $(seq 100); do [ -s "$work/exit" ] && break; sleep 0.1; done
check "Q ends usered with exit code 0" [ "$(cat "$work/exit" 2>/dev/null)" = "0" ]
finish
