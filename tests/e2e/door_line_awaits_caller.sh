#!/usr/bin/env bash
# A door on a TCP line that nobody has called yet, at a real terminal: the sysop's bottom row
# says which port waits, where the caller reaches it and which keys give up, beside the
# status row. Once the caller connects the row is gone, and from there on the caller gets
# exactly the bytes, and the sysop sees exactly the screen, of a call whose caller was there
# before the door opened its port.
source "$(dirname "$0")/lib/common.sh"
source "$lib/door.sh"

# window DUMP: rows 1-24 of a screen dump, text and colours, and the cursor.
window() { sed -n '1,24p;26,49p;51p' "$1"; }

# A caller already there: the door takes it as it opens the port, and never waits.
d="$work/at-once"
door_dir "$d" ""
port=$(free_port)
start_line "$d" "tcp:127.0.0.1:$port"
check "a caller already there: the call" \
  "$python" "$lib/caller.py" "$port" "$d/final.caller.bin" 'expect:RECORD NUMBER 1 OF 12' 'send:q' until-closed
check "a caller already there: exit code 0" exited_with 0

d="$work/waits"
door_dir "$d" ""
start "$d"
waiting="COM1: waiting for a caller on tcp 127.0.0.1:$port; F10 or ESC gives up"
check "nobody has called: the bottom row says so" wait_for 1 24 "$waiting"
check "nobody has called: ... in the window's colours" colors_are 1 24 "7 0"
check "nobody has called: the status row below it runs" door_is_up 1
caller 'expect:RECORD NUMBER 1 OF 12' "await:$d/seen" 'send:q' until-closed &
called=$!
check "the caller has come: the record screen" wait_shows "RECORD NUMBER 1 OF 12"
check "the caller has come: the bottom row's words are gone" bash -c "! tmux -L '$sock' capture-pane -p -t door | grep -qF 'waiting for a caller'"
touch "$d/seen"
check "the caller's call" wait "$called"
check "the call ends with exit code 0" exited_with 0
check "the caller got the bytes of a caller already there" cmp "$work/at-once/final.caller.bin" "$d/final.caller.bin"
check "the sysop's window is that of a call without a wait" \
  diff <(window "$work/at-once/final.dump") <(window "$d/final.dump")
finish
