#!/usr/bin/env bash
# A caller whose terminal answers the RIP query gets RIP graphics; a control file that asks
# for a FOSSIL where none is loaded stops the door with its message (the three seconds it
# stays are the unit tests': DriverFailureTest).
source "$(dirname "$0")/lib/common.sh"
source "$lib/door.sh"

door_dir "$work/rip" ""
start "$work/rip" ""
check "a caller whose terminal answers RIPSCRIP gets the record screen" caller \
  'answer-rip:RIPSCRIP015400' 'expect:RECORD NUMBER 1 OF 12' 'send:q' until-closed
check "the door ends with exit code 0" exited_with 0
check "the sysop saw Rip Detected" saw "Checking for RIP" "Rip Detected"
# With RIP graphics the status colours are not sent: the line break after the check is
# followed by the record screen, not by ESC[44m.
check "no status colours after the RIP check" python3 -c "
import sys
data = open('$dir/final.caller.bin', 'rb').read()
after = data[data.index(b'\x1b[!') + 3:]
sys.exit(after.startswith(b'\r\n\x1b[44m') or b'\r\n' not in after)"

door_dir "$work/nofossil" "FOSSIL"
cp "$work/nofossil/users.dat" "$work/nofossil.before"
dir="$work/nofossil"
port=$(free_port)
set +e
(cd "$dir" && KAVRO_CONSOLE=none KAVRO_COM1="tcp:127.0.0.1:$port" KAVRO_SCREEN_DUMP="$dir/final.dump" \
  timeout 20 "$bin/usered" </dev/null >"$dir/stdout" 2>"$dir/stderr")
status=$?
set -e
check "FOSSIL with none loaded: exit code 0" [ "$status" = 0 ]
check "under the drop-file reader's line, a blank line, then the two lines of the message" \
  [ "$(dump "$dir/final.dump" text 1 1 19)|$(dump "$dir/final.dump" text 1 2 80 | tr -d ' ')|$(dump "$dir/final.dump" text 1 3 66)|$(dump "$dir/final.dump" text 1 4 24)" = \
    'Opening "DOOR.SYS".||Fossil was not initialized properly! You should change to INTERNAL|communications routines.' ]
check "users.dat is untouched" cmp -s "$dir/users.dat" "$work/nofossil.before"
finish
