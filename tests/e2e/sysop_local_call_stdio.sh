#!/usr/bin/env bash
# A local call on a BBS that starts the door on standard I/O: the BBS wires COM1 to stdio, as
# for its remote callers, and DOOR.SYS names COM0. The door's standard I/O is the BBS's own
# terminal (a tmux pane), which becomes the sysop's screen: the sysop edits a field there and
# quits; the terminal's settings afterwards are those it had before the door.
source "$(dirname "$0")/lib/common.sh"
source "$lib/door.sh"

dir="$work/node"
door_dir "$dir" ""
sed -i '1s/^COM1:/COM0:/' "$dir/DOOR.SYS"
tmux_start "$dir" "stty -g > '$dir/stty.before'; env TERM=xterm-256color KAVRO_COM1=stdio '$bin/usered' 2>'$dir/stderr'; \
status=\$?; stty -g > '$dir/stty.after'; (exit \$status)"

check "the record screen comes up on the BBS's terminal" wait_for 40 2 "RECORD NUMBER 1 OF 12"
check "with the status row" door_is_up 1
tty=$(tmux_ display -p -t door '#{pane_tty}')
check "the console has the terminal raw meanwhile" bash -c "stty -F '$tty' -a | grep -q -- ' -icanon '"
keys "."
check "the sysop's '.' steps to record 2" wait_for 40 2 "RECORD NUMBER 2 OF 12"
keys "g"
check "the city prompt" wait_for 1 15 "What city is this user calling from : "
keys "Fargo" Enter
check "the new city on the record screen" wait_for 18 9 "Fargo "
keys q
check "Q ends usered with exit code 0" exited_with 0
check "record 2's city is stored" [ "$(city_of_record 2)" = "Fargo" ]
check "users.dat keeps its 12 records" users_whole
check "the terminal's settings are as before the door" cmp -s "$dir/stty.before" "$dir/stty.after"
check "and cooked again, as it was" bash -c "stty -F '$tty' -a | grep -q -- ' icanon '"
check "nothing went to standard error" [ ! -s "$dir/stderr" ]

# A crash in the middle of the local call still gives the BBS its terminal back as it was.
crash="$work/crash"
door_dir "$crash" ""
sed -i '1s/^COM1:/COM0:/' "$crash/DOOR.SYS"
tmux_start "$crash" "stty -g > '$crash/stty.before'; env TERM=xterm-256color KAVRO_COM1=stdio '$bin/usered' \
2>'$crash/stderr'; status=\$?; stty -g > '$crash/stty.after'; (exit \$status)"
check "crash: the record screen comes up on the BBS's terminal" wait_for 40 2 "RECORD NUMBER 1 OF 12"
door_pid=$(pgrep -x -P "$(tmux_ display -p -t door '#{pane_pid}')" usered || true)
check "crash: the door is found" [ -n "$door_pid" ]
kill -SEGV "$door_pid"
check "crash: the door dies of the signal" exited_with 139
check "crash: the terminal's settings are as before the door" cmp -s "$crash/stty.before" "$crash/stty.after"
finish
