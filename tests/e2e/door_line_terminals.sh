#!/usr/bin/env bash
# Callers' terminals right with no options on the line: the same launch line (a TCP port,
# nothing after it) for three scripted callers whose Backspace key sends DEL, each of which
# steps to record 2 and types its city with a slip that Backspace puts right:
# - a terminal that answers nothing: the line waits out its question, takes the PC
#   character set, and the caller's screen on a BBS terminal is the sysop's;
# - a UTF-8 terminal that answers cursor position reports (one column for the box character
#   of the question): the door's glyphs, the frame's box lines among them, arrive as UTF-8
#   and its screen is the sysop's;
# - a terminal of the PC character set that answers (three columns for the same character):
#   PC bytes, and its screen is the sysop's.
# Every time the city is stored as typed, the DEL taken for Backspace, not as ".".
source "$(dirname "$0")/lib/common.sh"
source "$lib/door.sh"

for terminal in silent utf-8 cp437; do
  there="$work/$terminal"
  door_dir "$there" ""
  port=$(free_port)
  start_line "$there" "tcp:127.0.0.1:$port"
  answering=(); [ "$terminal" = silent ] || answering=(--terminal "$terminal")
  encoding=(); [ "$terminal" = utf-8 ] && encoding=(utf8)
  edit_city '\x7f'
  check "$terminal terminal: the caller edits the city of record 2 and hangs up" \
    "$python" "$lib/caller.py" "${answering[@]}" "$port" "$dir/final.caller.bin" "${scenario[@]}"
  check "$terminal terminal: the hang-up ends the door with exit code 0" exited_with 0
  check "$terminal terminal: the caller's screen is the sysop's, cell for cell" after_hang_up "${encoding[@]}"
  check "$terminal terminal: the city is stored with DEL as Backspace" [ "$(city_of_record 2)" = "Fargo" ]
  check "$terminal terminal: users.dat keeps its 12 records" users_whole
done
finish
