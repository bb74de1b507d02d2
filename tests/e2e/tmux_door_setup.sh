#!/usr/bin/env bash
# Door set-up at a real terminal: the missing control file with its bells, the local logon
# that an empty control file gives, and /L, /N3 and MAXTIME 60 as the status row shows them.
# Control files are written as a Linux editor writes them, with bare LF line ends.
source "$(dirname "$0")/lib/common.sh"
# Each run gets a server of its own: a new session on a server that is still going down
# after kill-server fails with "server exited unexpectedly".
runs=0
sock="kavro-e2e-$$-0"
tmux_() { tmux -L "$sock" -f /dev/null "$@"; }
stop_servers() { for n in $(seq 0 "$runs"); do tmux -L "kavro-e2e-$$-$n" kill-server 2>/dev/null || true; done; }
trap 'stop_servers; rm -rf "$work"' EXIT

pane() { tmux_ capture-pane -e -p -t door > "$work/pane"; python3 "$lib/tmux_screen.py" "$work/pane" "$@"; }
wait_for() {  # COL ROW TEXT
  for _ in $(seq 50); do
    [ "$(pane text "$1" "$2" "${#3}")" = "$3" ] && return 0
    sleep 0.1
  done
  echo "  row $2 shows: $(pane text 1 "$2" 80)" >&2
  return 1
}
keys() { tmux_ send-keys -t door "$@"; }
exited_with() {  # CODE
  for _ in $(seq 100); do [ -s "$dir/exit" ] && break; sleep 0.1; done
  [ "$(cat "$dir/exit" 2>/dev/null)" = "$1" ]
}

# start DIR ARGS...: usered in DIR at an 80x25 tmux pane that reports its bells to DIR/bells.
# The program waits for the hook to be in place before it starts.
start() {
  dir=$1; shift
  tmux_ kill-server 2>/dev/null || true
  runs=$((runs + 1))
  sock="kavro-e2e-$$-$runs"
  tmux_ new-session -d -x 80 -y 25 -s door \
    "cd '$dir' && while [ ! -e go ]; do sleep 0.05; done; '$bin/usered' $*; echo \$? > '$dir/exit'; sleep 30"
  tmux_ set-option -g monitor-bell on
  tmux_ set-option -g bell-action any
  tmux_ set-hook -g alert-bell "run-shell 'echo bell >> $dir/bells'"
  touch "$dir/go"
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
check "on node 1" wait_for 22 25 "Another Morvik 7.0 Door Game - Node 1"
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
check "on node 3" wait_for 22 25 "Another Morvik 7.0 Door Game - Node 3"
check "with 60 minutes" wait_for 74 25 "59:"
keys q
check "Q ends usered with exit code 0" exited_with 0
finish
