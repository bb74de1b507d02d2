#!/usr/bin/env bash
# Door set-up at a real terminal: the missing control file with its bells, the local logon
# that an empty control file gives, and /L, /N3 and MAXTIME 60 as the status row shows them.
# Control files are written as a Linux editor writes them, with bare LF line ends.
source "$(dirname "$0")/lib/common.sh"
source "$lib/tmux.sh"

# The pane reports its bells to DIR/bells.
bells_to_file() {
  tmux_ set-option -g monitor-bell on
  tmux_ set-option -g bell-action any
  tmux_ set-hook -g alert-bell "run-shell 'echo bell >> $dir/bells'"
}
# start DIR ARGS...: usered in DIR at an 80x25 tmux pane that reports its bells.
start() {
  dir=$1; shift
  tmux_start "$dir" "'$bin/usered' $*" bells_to_file
}

# No control file: the bells and the message, for the two seconds before the program ends.
dir="$work/missing"
mkdir -p "$dir"
start "$dir"
check "the missing control file is named" wait_for 1 1 "ERROR: Configuration file, kavro.cfg, is missing!"
check "the door ends with exit code 0" exited_with 0
check "the bells rang" [ -s "$dir/bells" ]
check "no logon was offered" [ "$(pane text 1 3 33)" != "│          Local Logon          │" ]

# An empty control file: the local logon, and Enter gives the sysop's built-in name.
dir="$work/empty"
mkdir -p "$dir"
"$bin/make_demo_data" "$dir" >/dev/null
: > "$dir/kavro.cfg"
start "$dir"
check "the logon box, top" wait_for 1 2 "┌───────────────────────────────┐"
check "the logon box, title" wait_for 1 3 "│          Local Logon          │"
check "the logon box, bottom" wait_for 1 4 "└───────────────────────────────┘"
check "the name prompt" wait_for 1 6 "Please enter your name below (or leave blank for JORVE MALTRY):"
check "the answer goes after >" wait_for 1 7 ">"
keys Enter
check "the record screen follows" wait_for 40 2 "RECORD NUMBER 1 OF 12"
check "the status row names JORVE MALTRY" wait_for 1 25 "JORVE MALTRY "
check "on node 1" door_is_up 1
check "with 120 minutes" wait_for 74 25 "119:"
check "and no bells" [ ! -e "$dir/bells" ]
keys q
check "Q ends usered with exit code 0" exited_with 0

# The control file names a BBS; /L logs on locally all the same, /N3 is the node and
# MAXTIME 60 caps the logon's 120 minutes.
dir="$work/options"
mkdir -p "$dir"
"$bin/make_demo_data" "$dir" >/dev/null
printf '; node 3 of the Lantern Hill BBS\nSYSOPFIRST Hedda\nSYSOPLAST Grimsby\nBBSTYPE DOORSYS\nMAXTIME 60\n' \
  > "$dir/kavro.cfg"
start "$dir" /L /N3
check "the prompt offers the control file's sysop" \
  wait_for 1 6 "Please enter your name below (or leave blank for Hedda Grimsby):"
keys "amos quelling" Enter
check "the record screen follows" wait_for 40 2 "RECORD NUMBER 1 OF 12"
check "the status row names the caller, upper-cased" wait_for 1 25 "AMOS QUELLING "
check "on node 3" door_is_up 3
check "with 60 minutes" wait_for 74 25 "59:"
keys q
check "Q ends usered with exit code 0" exited_with 0
finish
