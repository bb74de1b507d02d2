#!/usr/bin/env bash
# The door given its caller's connection as an inherited socket (KAVRO_COM1=fd:N), as a BBS
# hands over the telnet socket it accepted: a plain byte stream; the same speaking telnet
# (the door offers character mode at once, and the caller answers as a telnet client does);
# and a UTF-8 caller. The caller steps to record 2, types its city with a slip that
# Backspace (BS) puts right, and hangs up by closing its end; each received screen, on a BBS
# terminal, is checked against the sysop's screen dump.
source "$(dirname "$0")/lib/common.sh"
source "$lib/door.sh"

for options in fd fd,telnet fd,utf8; do
  utf8=(); [[ $options == *utf8* ]] && utf8=(utf8)
  there="$work/${options//,/-}"
  telnet=(); offer=(); [[ $options == *telnet* ]] && telnet=(--telnet) offer=(telnet-offer)
  door_dir "$there" ""
  edit_city '\b'
  check "$options: the caller edits the city of record 2 and hangs up" \
    launch_caller "${telnet[@]}" "$options" "$there" "${offer[@]}" "${scenario[@]}"
  check "$options: the hang-up ends the door with exit code 0" exited_with 0
  check "$options: the caller's screen is the sysop's, cell for cell" after_hang_up "${utf8[@]}"
  check "$options: the caller's keys edited record 2" [ "$(city_of_record 2)" = "Fargo" ]
  check "$options: users.dat keeps its 12 records" users_whole
done
finish
