#!/usr/bin/env bash
# Every command key at a real terminal, on three demo players: the prompts and messages in
# their colours, the date entry's cases, the alias check, the time keys, and a delete. Each
# group of keys is a case of its own (the second argument), a door of its own run side by
# side with the others:
# cases: moves lines choices alias dates time-and-delete
source "$(dirname "$0")/lib/common.sh"
group=${2:?group}
"$bin/make_demo_data" "$work" >/dev/null
head -c $((3 * 1070)) "$work/users.dat" > "$work/three" && mv "$work/three" "$work/users.dat"
source "$lib/tmux.sh"
tmux_start "$work" "'$bin/usered'"
# end_pause ROW KEY: once [PAUSE] shows on ROW, the key; then until the record screen is back.
# The pause drops every key typed before it ends, so the next keys wait for that.
end_pause() {
  wait_for 1 "$1" "[PAUSE]" || return 1
  keys "$2"
  wait_gone 1 "$1" "[PAUSE]"
}

check "the local logon asks for a name" wait_for 1 6 "Please enter your name below (or leave blank for Jorve Maltry):"
keys Enter
check "record 1 of 3" wait_for 40 2 "RECORD NUMBER 1 OF 3"

# Stepping past either end: the message in light red and the pause prompt.
moves() {
  keys ","
  check "',' on record 1 says so" wait_for 1 15 "This is the first user record."
  check "in light red" colors_are 1 15 "12 0"
  check "then [PAUSE]" wait_for 1 17 "[PAUSE]"
  check "the bracket in light blue" colors_are 1 17 "9 0"
  check "the word in white" colors_are 2 17 "15 0"
  check "a key ends the pause" end_pause 17 z
  check "the record screen again" wait_for 40 2 "RECORD NUMBER 1 OF 3"
  keys "y" "3" Enter
  check "Y jumps to record 3" wait_for 40 2 "RECORD NUMBER 3 OF 3"
  keys "."
  check "'.' on the last record says so" wait_for 1 15 "This is the last user record."
  check "a key ends that pause" end_pause 17 z
  keys "y" "1" Enter
  check "back to record 1" wait_for 40 2 "RECORD NUMBER 1 OF 3"
}

# Line-entry fields.
lines() {
  keys a
  check "the first-name prompt in light cyan" wait_for 1 15 "Enter the users first name : "
  check "the prompt's colour" colors_are 1 15 "11 0"
  check "a blue input field of 30 columns" colors_are 30 15 "7 1"
  keys "maude" Enter
  check "the first name is stored upper-cased" wait_for 18 4 "MAUDE "
  keys b "bloggs" Enter
  check "the last name upper-cased" wait_for 18 5 "BLOGGS "
  keys g "new haven" Enter
  check "the city as typed" wait_for 18 9 "new haven"
  keys i "ct" Enter
  check "the state upper-cased" wait_for 18 10 "CT "
}

# Choice fields.
choices() {
  keys e
  check "the preference question" wait_for 1 15 "Please select the sexual preference of this user : "
  check "its options in white" wait_for 1 17 "S = Straight"
  check "option colour" colors_are 1 17 "15 0"
  keys b Enter
  check "b stores Bisexual" wait_for 18 8 "Bisexual"
  keys f w Enter
  check "w stores Widowed" wait_for 63 8 "Widowed "
  keys h m Enter
  check "m stores Male" wait_for 63 9 "Male  "
  keys e x Enter
  check "x changes nothing" wait_for 18 8 "Bisexual"
  keys j
  check "the message pointer question" wait_for 1 15 "Do you wish to reset the message pointer to 0 : "
  keys y Enter
  check "y resets the pointer to 0" wait_for 63 10 "0 "
}

# The alias: another player's alias in any mix of case is refused.
alias() {
  keys c
  check "the alias warning in light red" wait_for 1 15 "WARNING: Altering alias will make it so user can not access private"
  check "warning colour" colors_are 1 15 "12 0"
  keys "dEaThRaTtLe" Enter
  check "an alias in use is refused" wait_for 1 21 "That alias is already in use."
  check "in light green" colors_are 1 21 "10 0"
  check "a key ends the pause after it" end_pause 22 z
  check "the alias stays" wait_for 18 7 "Nightjar "
  keys c "Nightowl" Enter
  check "a free alias is taken as typed" wait_for 18 7 "Nightowl"
}

# The date entry.
dates() {
  date_entry() {  # keys...; then Enter
    keys d
    wait_for 1 15 "Please enter the date of this user's last call below : " || return 1
    for k in "$@"; do keys "$k"; done
    keys Enter
  }
  date_entry 1 2 3 1 9 5
  check "1 2 3 1 9 5 Enter stores 12/31/1995" wait_for 63 7 "12/31/1995"
  for refused in 043195 023095 113195 010149; do
    date_entry $(echo "$refused" | sed 's/./& /g')
    check "$refused is refused" wait_for 63 7 "12/31/1995"
  done
  date_entry 0 2 2 9 9 5
  check "02/29/95 is taken" wait_for 63 7 "2/29/1995 "
  date_entry 1 0 3 1 9 5
  check "10/31/95 is taken" wait_for 63 7 "10/31/1995"
  date_entry 1 2 3
  check "Enter after 1 2 3 changes nothing" wait_for 63 7 "10/31/1995"
  keys d
  check "the date template" wait_for 1 16 "  /  /"
  check "the template in light red" colors_are 3 16 "12 0"
  keys 1 2
  check "two digits move the cursor to the day part" cursor_at 4 16
  keys BSpace
  check "Backspace at the empty day part goes back into the month" cursor_at 2 16
  check "the month's second digit is gone" wait_for 1 16 "1 /"
  keys 1 0 5 9 5 Enter
  check "the corrected date is stored" wait_for 63 7 "11/5/1995 "
}

# The time keys change the time shown on the status row.
time_and_delete() {
  check "the status row shows the time left" wait_for 74 25 "119:"
  keys F7
  check "F7 gives five minutes more" wait_for 74 25 "124:"
  keys F8 F8
  check "F8 twice takes ten away" wait_for 74 25 "114:"

  # Deleting record 2 of 3 shows the former record 3 as record 2 of 2.
  keys "."
  check "record 2" wait_for 40 2 "RECORD NUMBER 2 OF 3"
  keys x
  check "the delete question" wait_for 1 15 "Are you sure you want to delete this record? [Y/N] : "
  check "Y/N in white" colors_are 47 15 "15 0"
  keys n
  check "N keeps the record" wait_for 40 2 "RECORD NUMBER 2 OF 3"
  keys x y
  check "after Y, record 2 of 2" wait_for 40 2 "RECORD NUMBER 2 OF 2"
  check "showing the former record 3" wait_for 18 4 "PRISCILLA"
}

declare -F "${group//-/_}" >/dev/null || { echo "no group $group" >&2; exit 2; }
"${group//-/_}"
keys q
check "Q ends with exit code 0" exited_with 0
if [ "$group" = time-and-delete ]; then
  check "two records remain" [ "$(stat -c %s "$work/users.dat")" -eq 2140 ]
fi
finish
