#!/usr/bin/env bash
# usered as a door for a caller on a TCP line, through each of its three serial drivers
# (its own UART driver, a resident FOSSIL, a resident Digi driver): a DOOR.SYS naming COM1,
# the RIP query, the environment report on the sysop's terminal, the caller editing a record
# and quitting, the caller's screen against the sysop's cell for cell, and a caller who hangs
# up in the middle of a line entry.
source "$(dirname "$0")/lib/common.sh"
source "$lib/door.sh"

for driver in internal fossil digi; do
  case $driver in
    internal) line="" ; host="" ; identification="" ;;
    fossil) line="FOSSIL" ; host="KAVRO_FOSSIL=loaded KAVRO_FOSSIL_ID='Quillhaven FOSSIL driver rev 5'"
            identification="Quillhaven FOSSIL driver rev 5" ;;
    digi) line="DIGI" ; host="KAVRO_DIGI=loaded:5" ; identification="DIGIDRV  Version[5] : PC/Xm2" ;;
  esac

  door_dir "$work/$driver" "$line"
  cp "$work/$driver/users.dat" "$work/$driver.before"
  start "$work/$driver" "$host"
  check "$driver: the caller gets the RIP query, the record screen, edits and quits" caller \
    'expect:\e[0;30m\r\n' 'expect:\e[!' 'expect:RECORD NUMBER 1 OF 12' \
    'send:.' 'expect:RECORD NUMBER 2 OF 12' 'send:g' 'expect:What city is this user calling from : ' \
    'send:Fargo\r' 'expect:RECORD NUMBER 2 OF 12' 'send:q' until-closed
  check "$driver: Q ends the door with exit code 0" exited_with 0
  check "$driver: the sysop saw the RIP check and the environment report" \
    saw "Checking for RIP" "Dos 5.0+ Detected" ${identification:+"$identification"}
  echo final > "$dir/checkpoints"
  check "$driver: the caller's screen equals the sysop's, cell for cell" "$python" "$lib/bbs_terminal.py" "$dir"
  check "$driver: the caller's keys edited record 2" [ "$(city_of_record 2)" = "Fargo" ]
  check "$driver: users.dat keeps its 12 records" users_whole

  door_dir "$work/$driver-hangup" "$line"
  start "$work/$driver-hangup" "$host"
  check "$driver: a caller who hangs up in the middle of the city" caller \
    'expect:RECORD NUMBER 1 OF 12' 'send:g' 'expect:What city is this user calling from : ' 'send:Far' \
    'expect:Far' hang-up
  check "$driver: the hang-up ends the door with exit code 0" exited_with 0
  check "$driver: the sysop is told" grep -q "Carrier Dropped, returning to BBS." "$dir/final.dump"
  check "$driver: users.dat is whole and unchanged" cmp -s "$dir/users.dat" "$work/$driver.before"
done
finish
