#!/usr/bin/env bash
# SIGHUP and SIGTERM, as BBS software sends them when a caller drops, reach a door started
# on a pty (KAVRO_COM1=stdio) in the middle of a line entry: the door ends through its
# carrier-lost path (the sysop's message, exit code 0), hands the BBS its terminal back as
# it was (the pty's settings before the start and after the end are the same), and leaves
# users.dat whole: the city being typed is never written.
source "$(dirname "$0")/lib/common.sh"
source "$lib/door.sh"

for signal in HUP TERM; do
  door_dir "$work/$signal" ""
  cp "$work/$signal/users.dat" "$work/$signal.before"
  check "SIG$signal: sent in the middle of the city, and the door closes the line" \
    launch_caller stdio "$work/$signal" 'expect:RECORD NUMBER 1 OF 12' 'send:g' \
    'expect:What city is this user calling from : ' 'send:Far' 'expect:Far' raw-mode \
    "signal:$signal" until-closed
  check "SIG$signal: the door ends with exit code 0" exited_with 0
  check "SIG$signal: the sysop is told" grep -q "Carrier Dropped, returning to BBS." "$dir/final.dump"
  check "SIG$signal: the pty's settings are restored" cmp -s "$dir/termios.before" "$dir/termios.after"
  check "SIG$signal: users.dat is whole and unchanged" cmp -s "$dir/users.dat" "$work/$signal.before"
done
finish
