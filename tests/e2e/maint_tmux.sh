#!/usr/bin/env bash
# maint /D30 at a real terminal on the demo data, whose players last called in the 1990s:
# tmux shows the banner and every alias removed, in their colours, while maint pauses; then
# it ends with exit code 0, leaves no user file, and the terminal keeps the run's account.
source "$(dirname "$0")/lib/common.sh"
"$bin/make_demo_data" "$work" >/dev/null
source "$lib/tmux.sh"
tmux_start "$work" "'$bin/maint' /D30"

check "maint's last line" wait_for 1 18 "All done."
check "the pause: maint is still running" running

line() {  # row text colour
  check "row $1: \"$2\"" [ "$(shown text 1 "$1" $((${#2} + 1)))" = "$2 " ]
  check "row $1 in colour $3 on black" [ "$(shown colors 1 "$1")" = "$3 0" ]
}
line 1 "Kavro 2.60" 10
line 3 "Running maintenence..." 13
line 4 "Deleting users who have not called in 30 days." 15
row=6
for alias in Nightjar DeathRattle Lacewing Gravel Sable Bandersnatch Moth Crankshaft Quill Ig Pilgrim Wendigo; do
  line $row "Removing $alias...." 14
  row=$((row + 1))
done
line 18 "All done." 12
check "rows 2 and 5 are empty" [ "$(shown text 1 2 80)$(shown text 1 5 80)" = "$(printf '%160s' '')" ]

check "maint ends with exit code 0 after its pause" exited_with 0
# The screen goes with the program; the account it leaves on the terminal stays, to be read
# and scrolled back to.
check "the terminal keeps the account: the first player removed" wait_shows "removing Nightjar (last call 7/4/1995)"
check "... and the last" wait_shows "removing Wendigo (last call 1/2/1996)"
check "... and the counts" wait_shows "removed 12 of 12 players, 0 stay"
check "every player removed: no users.dat or Temp.Dat is left" [ "$(ls "$work" | grep -ic -e users.dat -e temp.dat)" = 0 ]
finish
