#!/usr/bin/env bash
# usered at a real terminal: tmux runs it on the demo data; the pane, colours included, is
# read as a person sees it, and Q typed at it ends the program with exit code 0.
source "$(dirname "$0")/lib/common.sh"
"$bin/make_demo_data" "$work" >/dev/null
source "$lib/tmux.sh"
tmux_start "$work" "'$bin/usered'"

# The demo control file says BBSTYPE LOCAL: the local logon comes first, and Enter takes the
# sysop's name.
check "the logon's input line" wait_for 1 7 ">"
check "the local logon box" [ "$(shown text 1 3 33)" = "│          Local Logon          │" ]
keys Enter

check "\"RECORD NUMBER 1 OF 12\" at column 40, row 2" wait_for 40 2 "RECORD NUMBER 1 OF 12"
check "the record number line is yellow on blue" [ "$(shown colors 40 2)" = "14 1" ]
check "the count is yellow on blue" [ "$(shown colors 59 2)" = "14 1" ]

field() {  # col row text
  check "\"$3\" at column $1, row $2" [ "$(shown text "$1" "$2" "${#3}")" = "$3" ]
  check "\"$3\" in light cyan on black" [ "$(shown colors "$1" "$2")" = "11 0" ]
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

keys "q"
check "Q ends usered with exit code 0" exited_with 0
finish
