#!/usr/bin/env bash
# A real telnet client, in a tmux pane, calls the door on a TCP line that speaks telnet: told
# to send PC bytes and not to home the cursor after a clear (,cp437,noclearhome), told UTF-8
# without the home (,utf8,noclearhome), told UTF-8 (,utf8), and with no options at all, where
# the line asks the pane's terminal and finds UTF-8. The caller steps to record 2, types its
# city with a slip that Backspace puts right, and hangs up at telnet's own prompt (Ctrl-],
# quit). tmux's Backspace key sends DEL, which every line takes for Backspace by default.
#
# What the caller's screen is checked against: the sysop's screen dump, written at the exit.
# - What telnet wrote to its terminal (after its own telnet handling), on a BBS terminal,
#   equals rows 1-24 of the dump cell for cell, text and colours, apart from the carrier
#   message the sysop alone sees (line_screen.py hung-up; as UTF-8 for the UTF-8 caller).
# - The pane itself is an xterm-family terminal: its ESC[2J does not home the cursor, so the
#   screen file's frame and labels land lower down and scroll; what the door places with
#   cursor moves (the record number, every field value, the command cursor) shows there
#   with the dump's characters and colours (line_screen.py placed). Row 25 is the pane's own.
#   The pane is a UTF-8 terminal: with PC bytes it cannot show the frame's box glyphs (bytes
#   above 7Fh are no UTF-8 there); with utf8 it shows them. Blinking is not compared.
# - Unless noclearhome says otherwise the pane homes after each clear as a BBS terminal does:
#   rows 1-24 of the pane show the dump's text (line_screen.py whole).
source "$(dirname "$0")/lib/common.sh"
source "$lib/door.sh"

for options in telnet,cp437,noclearhome telnet,utf8,noclearhome telnet,utf8 telnet; do
  utf8=(utf8); [[ $options == *cp437* ]] && utf8=()
  there="$work/${options//,/-}"
  door_dir "$there" ""
  port=$(free_port)
  start_line "$there" "tcp:127.0.0.1:$port,$options"
  check "$options: the door listens on its port" listening "$port"
  client telnet "telnet 127.0.0.1 $port"
  edit_city '\x7f'
  check "$options: telnet's caller edits the city of record 2 and hangs up" \
    client_caller telnet 'C-] expect:telnet> quit Enter' "${scenario[@]}"
  check "$options: the hang-up ends the door with exit code 0" exited_with 0
  check "$options: the caller's screen is the sysop's, cell for cell" after_hang_up "${utf8[@]}"
  check "$options: telnet's pane shows the record as the sysop's screen does" pane_shows_placed "${utf8[@]}"
  [[ $options == *noclearhome* ]] ||
    check "$options: telnet's pane is the sysop's screen on rows 1-24" pane_shows_whole "${utf8[@]}"
  check "$options: the caller's keys edited record 2" [ "$(city_of_record 2)" = "Fargo" ]
  check "$options: users.dat keeps its 12 records" users_whole
done
finish
