#!/usr/bin/env bash
# The door as a BBS starts it for a caller on a pty: the slave is its standard input and
# output and the controlling terminal of its session (KAVRO_COM1=stdio, and no KAVRO_CONSOLE:
# the sysop's screen must then stay off the caller's terminal). The test is the caller at
# the master: the door's terminal is raw while it runs, the caller steps to record 2, types
# its city with a slip that Backspace (BS) puts right, and hangs up by closing the master;
# the kernel tells the door with SIGHUP. Once with PC bytes, once as a UTF-8 terminal; each
# received screen, on a BBS terminal, is checked against the sysop's screen dump.
source "$(dirname "$0")/lib/common.sh"
source "$lib/door.sh"

for options in stdio stdio,utf8; do
  utf8=(); [[ $options == *utf8* ]] && utf8=(utf8)
  there="$work/${options//,/-}"
  door_dir "$there" ""
  edit_city '\b'
  check "$options: the caller edits the city of record 2 and hangs up" \
    launch_caller "$options" "$there" "${scenario[0]}" raw-mode "${scenario[@]:1}"
  check "$options: the hang-up ends the door with exit code 0" exited_with 0
  check "$options: the caller's screen is the sysop's, cell for cell" after_hang_up "${utf8[@]}"
  check "$options: the caller's keys edited record 2" [ "$(city_of_record 2)" = "Fargo" ]
  check "$options: users.dat keeps its 12 records" users_whole
  # Standard error is a file here, not the caller's terminal: the lost carrier is said there.
  check "$options: the door's standard error holds the lost carrier's line alone" \
    [ "$(wc -l < "$dir/stderr")|$(sed -E 's/^[0-9-]+ [0-9:]+ //' "$dir/stderr")" = \
      "1|node 1 usered: the caller's line (COM1) lost its carrier; nothing to do if the caller hung up, else check that line" ]
done
finish
