#!/usr/bin/env bash
# A terminal type the terminal database does not know (TERM=syncterm, as a caller's client
# sends it through telnetd) does not keep the sysop's screen from starting: it is drawn for
# the default type, and nothing is said about it.
source "$(dirname "$0")/lib/common.sh"
"$bin/make_demo_data" "$work" >/dev/null
source "$lib/tmux.sh"

for console in tty "device path"; do
  if [ "$console" = tty ]; then setting=tty; else setting='$(tty)'; fi
  tmux_start "$work" "env TERM=syncterm KAVRO_CONSOLE=$setting '$bin/usered' 2>'$work/stderr'"
  check "$console: the local logon asks for a name" wait_for 1 6 "Please enter your name below (or leave blank for Jorve Maltry):"
  keys Enter
  check "$console: the record screen" wait_for 40 2 "RECORD NUMBER 1 OF 12"
  check "$console: the status row" door_is_up 1
  keys F1
  check "$console: F1 arrives as the function key" wait_for 1 25 " F1=Help Toggle $(printf '\xe2\x94\x82') F2=Chat"
  keys q
  check "$console: Q ends usered with exit code 0" exited_with 0
  check "$console: nothing went to standard error" [ ! -s "$work/stderr" ]
done
finish
