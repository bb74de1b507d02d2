#!/usr/bin/env bash
# With all four COM ports wired, only the line of the port the door opens for its call gets
# anything at all, and it gets the character set question before the door's first byte
# (after telnet's offer where the line speaks telnet). The lines are socket pairs the door
# inherits (fd:N) or telnet listeners (tcp:...,telnet) with a client connected to each; the
# runs are a local call (DOOR.SYS naming COM0:), a maintenance run (/F), and calls on COM1
# and on COM2. Every client reads until its line closes at the door's end.
source "$(dirname "$0")/lib/common.sh"

# As printf formats, since the offer holds a NUL.
question='\e[6n\xe2\x94\x80\e[6n\xc2\xa2\e[6n'
telnet_offer='\xff\xfb\x01\xff\xfb\x03\xff\xfb\x00\xff\xfd\x00\xff\xfd\x03'
calls=(local maintenance COM1 COM2)

# begins_with FILE FORMAT: FILE's first bytes are those printf makes of FORMAT.
begins_with() { cmp -s -n "$(printf "$2" | wc -c)" "$1" <(printf "$2"); }

for kind in fd tcp; do
  for call in "${calls[@]}"; do
    d="$work/$kind-$call"
    mkdir -p "$d"
    "$bin/make_demo_data" "$d" >/dev/null
    sed -i 's/^BBSTYPE LOCAL/BBSTYPE DOORSYS/' "$d/kavro.cfg"
    port=COM1:; [ "$call" = local ] && port=COM0:; [ "$call" = COM2 ] && port=COM2:
    sed "1s/^COM4/$port/" "$(cd "$lib/../.." && pwd)/fixtures/dropfiles/DOOR.SYS.com4-short.crlf" > "$d/DOOR.SYS"
    python3 "$lib/lines_table.py" "$kind" "$bin" "$d" "$call" &
  done
done
wait

for kind in fd tcp; do
  opening=$question; [ "$kind" = tcp ] && opening=$telnet_offer$question
  for call in "${calls[@]}"; do
    d="$work/$kind-$call"
    check "$kind, $call: the door ends with exit code 0" [ "$(cat "$d/exit")" = 0 ]
    case $call in
      COM*)
        check "$kind, $call: the caller gets the record screen" grep -qF "RECORD NUMBER 1 OF 12" "$d/com${call#COM}.bin" ;;
      *)
        check "$kind, $call: the sysop's screen shows the record" [ "$(dump "$d/final.dump" text 40 2 21)" = "RECORD NUMBER 1 OF 12" ] ;;
    esac
    for n in 1 2 3 4; do
      if [ "$call" = "COM$n" ]; then
        check "$kind, $call: COM$n gets the question first$([ "$kind" = tcp ] && echo ", after telnet's offer")" \
          begins_with "$d/com$n.bin" "$opening"
      else
        check "$kind, $call: COM$n gets nothing" [ ! -s "$d/com$n.bin" ]
      fi
    done
  done
done
finish
