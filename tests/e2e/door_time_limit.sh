#!/usr/bin/env bash
# The caller's time limit where the door's own order puts it: at the first key wait. On a
# tcp line, a telnet line and a pty as standard I/O, each opted out of the caller-terminal
# defaults (cp437,nodelbs,noclearhome), DOOR.SYS gives the caller 1, 0 and -5 minutes.
# - While a tcp or telnet line waits for its caller, the sysop's bottom row says so and the
#   status row runs, showing 0:00 for a caller with no time left; nothing ends the call.
# - With 1 minute the call goes on: the caller gets the record screen, up to its last cursor
#   move (ESC[13;56f), where the door waits for a key; Q quits, and nothing is logged.
# - With 0 or -5 minutes the caller gets exactly those bytes too, then the blank line of
#   the time-up (CR LF), and the door ends with exit code 0; the failure log says the time
#   ran out, not that the carrier was lost.
source "$(dirname "$0")/lib/common.sh"
source "$lib/door.sh"

opted_out=cp437,nodelbs,noclearhome
minutes=(1 0 -5)

# minutes_left DIR N: DOOR.SYS line 19.
minutes_left() { sed -i "19s/^[^\r]*/$2/" "$1/DOOR.SYS"; }
# exited_in DIR CODE: the door of DIR has ended (10 s at most), with CODE.
exited_in() { exit_dir=$1 exited_with "$2"; }
# steps N: the caller's part with N minutes left.
steps() { if [ "$1" -gt 0 ]; then echo 'expect:\e[13;56f' 'send:q'; fi; echo until-closed; }

# The doors on listeners, each in a tmux session of one server: the first is "door".
declare -A port session
for line in tcp telnet; do
  for m in "${minutes[@]}"; do
    run=$line$m d="$work/$run"
    door_dir "$d" ""
    minutes_left "$d" "$m"
    port[$run]=$(free_port)
    wired="tcp:127.0.0.1:${port[$run]},$opted_out"
    [ $line = tcp ] || wired=$wired,telnet
    command="cd '$d' && env TERM=xterm-256color KAVRO_COM1=$wired KAVRO_LOG='$d/failures.log' '$bin/usered' \
2>'$d/stderr'; echo \$? > '$d/exit'"
    if [ -z "${session[tcp1]:-}" ]; then
      session[$run]=door
      tmux_start "$d" "$command"
    else
      session[$run]=$run
      tmux_also "$run" "$command"
    fi
  done
done

for line in tcp telnet; do
  for m in "${minutes[@]}"; do
    run=$line$m at=${session[$run]}
    check "$run: the bottom row says the line waits for its caller" \
      wait_for 1 24 "COM1: waiting for a caller on tcp 127.0.0.1:${port[$run]}; F10 or ESC gives up"
    [ "$m" -gt 0 ] || check "$run: meanwhile the status row shows no time left" wait_for 74 25 "0:00"
  done
done

callers=()
for m in "${minutes[@]}"; do
  "$python" "$lib/caller.py" "${port[tcp$m]}" "$work/tcp$m/final.caller.bin" $(steps "$m") &
  callers+=($!)
  "$python" "$lib/caller.py" --telnet "${port[telnet$m]}" "$work/telnet$m/final.caller.bin" $(steps "$m") &
  callers+=($!)
  d="$work/stdio$m"
  door_dir "$d" ""
  minutes_left "$d" "$m"
  KAVRO_LOG="$d/failures.log" launch_caller "stdio,$opted_out" "$d" $(steps "$m") &
  callers+=($!)
done
for caller in "${callers[@]}"; do wait "$caller" || fail "a caller's steps (pid $caller)"; done

# same_as_first_key_wait_then REFERENCE FILE TAIL: FILE holds REFERENCE's bytes up to the
# first key wait (the record screen's last cursor move), then TAIL.
same_as_first_key_wait_then() {
  python3 -c '
import sys
reference, got, tail = open(sys.argv[1], "rb").read(), open(sys.argv[2], "rb").read(), sys.argv[3].encode()
wait = reference.find(b"\x1b[13;56f")
sys.exit(0 if wait > 0 and got == reference[:wait + 8] + tail else 1)' "$1" "$2" "$3"
}

for line in tcp telnet stdio; do
  for m in "${minutes[@]}"; do
    d="$work/$line$m"
    check "$line, minutes left $m: the door ends with exit code 0" exited_in "$d" 0
    check "$line, minutes left $m: the caller gets the record screen" grep -qF "RECORD NUMBER 1 OF 12" "$d/final.caller.bin"
    if [ "$m" -gt 0 ]; then
      check "$line, minutes left $m: Q quits and nothing is logged" [ ! -s "$d/failures.log" ]
      continue
    fi
    check "$line, minutes left $m: the bytes of the 1-minute call up to its first key wait, then CR LF" \
      same_as_first_key_wait_then "$work/${line}1/final.caller.bin" "$d/final.caller.bin" $'\r\n'
    check "$line, minutes left $m: the failure log says the time ran out" \
      grep -qx ".* node 1 usered: the caller's time ran out; .*" "$d/failures.log"
    check "$line, minutes left $m: and only that" [ "$(wc -l < "$d/failures.log")" -eq 1 ]
  done
done
finish
