#!/usr/bin/env bash
# picocom, a serial terminal program in a tmux pane, calls the door on a new pty whose slave
# the line links at a path (pty:LINK): told to send PC bytes and not to home the cursor after
# a clear (,cp437,noclearhome), told UTF-8 without the home (,utf8,noclearhome), told UTF-8
# (,utf8), and with no options, where the line asks the pane's terminal and finds UTF-8. The
# caller steps to record 2, types its city with a slip that Backspace puts right, and quits
# picocom (Ctrl-A Ctrl-Q), which closes the slave: the carrier drops. tmux's Backspace key
# sends DEL, which every line takes for Backspace by default.
#
# The checks are those of door_line_telnet.sh: picocom passes the door's bytes untouched to
# an xterm-family terminal, whose ESC[2J leaves the cursor where it stood, so the pane shows
# the door's placed texts as the dump does while the whole screen is checked on a BBS
# terminal fed what picocom wrote. Row 25 is the pane's own; picocom draws nothing there.
# The frame's box glyphs show in the pane only in UTF-8. Unless noclearhome says otherwise
# the pane is the dump on rows 1-24 (line_screen.py whole).
source "$(dirname "$0")/lib/common.sh"
source "$lib/door.sh"

for options in cp437,noclearhome utf8,noclearhome utf8 ""; do
  utf8=(utf8); [[ $options == *cp437* ]] && utf8=()
  name=${options:-no options}
  there="$work/${name//[, ]/-}"  # a comma in the link path would start the options
  door_dir "$there" ""
  start_line "$there" "pty:$there/com1${options:+,$options}"
  check "$name: the line links its pty's slave" appears "$there/com1"
  client picocom "picocom -q --nolock '$there/com1'"
  edit_city '\x7f'
  check "$name: picocom's caller edits the city of record 2 and hangs up" \
    client_caller picocom 'C-a C-q' "${scenario[@]}"
  check "$name: the hang-up ends the door with exit code 0" exited_with 0
  check "$name: the caller's screen is the sysop's, cell for cell" after_hang_up "${utf8[@]}"
  check "$name: picocom's pane shows the record as the sysop's screen does" pane_shows_placed "${utf8[@]}"
  [[ $options == *noclearhome* ]] ||
    check "$name: picocom's pane is the sysop's screen on rows 1-24" pane_shows_whole "${utf8[@]}"
  check "$name: the caller's keys edited record 2" [ "$(city_of_record 2)" = "Fargo" ]
  check "$name: users.dat keeps its 12 records" users_whole
  check "$name: the link is gone at the exit" [ ! -e "$there/com1" ]
done
finish
