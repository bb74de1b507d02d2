#!/usr/bin/env bash
# A sysop's session at a real terminal: step, edit a field, jump, delete, the status row and
# its help line, quit; then the user file as the game will read it.
source "$(dirname "$0")/lib/common.sh"
"$bin/make_demo_data" "$work" >/dev/null
source "$lib/tmux.sh"
tmux_start "$work" "'$bin/usered'"

check "the local logon asks for a name" wait_for 1 6 "Please enter your name below (or leave blank for Jorve Maltry):"
keys Enter
check "the first record" wait_for 40 2 "RECORD NUMBER 1 OF 12"
check "the screen file's labels" wait_for 2 4 "[A] First Name:"
check "the status row names the sysop, who logged on" wait_for 1 25 "JORVE MALTRY "
check "the title and node in the middle" wait_for 22 25 "Another Morvik 7.0 Door Game - Node 1"
check "the status row in the control file's colours" [ "$(pane colors 1 25)" = "15 1" ]
check "the time left at column 74" wait_for 74 25 "119:"

keys "."
check "'.' steps to record 2" wait_for 40 2 "RECORD NUMBER 2 OF 12"
keys "g"
check "the city prompt" wait_for 1 15 "What city is this user calling from : "
keys "Fargo" Enter
check "the new city on the record screen" wait_for 18 9 "Fargo "
keys "y"
check "the jump prompt" wait_for 1 15 "Jump to which record : "
keys "5" Enter
check "the jump shows record 5" wait_for 40 2 "RECORD NUMBER 5 OF 12"
keys "x"
check "the delete question" wait_for 1 15 "Are you sure you want to delete this record? [Y/N] : "
keys "y"
check "after the delete, 5 of 11" wait_for 40 2 "RECORD NUMBER 5 OF 11"
check "the former record 6 is record 5" wait_for 18 7 "Bandersnatch"
keys F1
check "F1 shows the help line" wait_for 1 25 " F1=Help Toggle $(printf '\xe2\x94\x82') F2=Chat"
keys F2
check "F2 opens the chat banner on row 19" wait_for 1 19 " The SYSOP wants to chat with you."
check "the banner is black on brown" [ "$(pane colors 1 19)" = "0 6" ]
keys "hi there"
check "the sysop's words after the marker, light cyan" wait_for 1 20 "$(printf '\xc2\xbb')hi there"
check "the sysop types in light cyan" [ "$(pane colors 2 20)" = "11 0" ]
keys Escape
check "ESC clears the chat area" wait_for 1 19 "                                   "
check "the record screen is still there" wait_for 40 2 "RECORD NUMBER 5 OF 11"
keys q
check "Q ends usered with exit code 0" exited_with 0

check "users.dat holds 11 whole records" [ "$(stat -c %s "$work/users.dat")" -eq $((11 * 1070)) ]
city=$(python3 -c "
d = open('$work/users.dat', 'rb').read()[1070:2140]
print(d[529 + 1:529 + 1 + d[529]].decode('cp437'))")
check "record 2's city is stored" [ "$city" = "Fargo" ]
check "no temporary file is left" [ ! -e "$work/temp.dat" ]
finish
