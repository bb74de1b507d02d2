#!/usr/bin/env bash
# DOOR.SYS names COM0: (a local call) while standard input and output are a socket (inetd,
# socat EXEC) or pipes, with KAVRO_COM1=stdio and no console named: no terminal is there to
# show the sysop's screen and nobody can type, so instead of waiting for a key for good the
# door ends within a second with exit code 2 and one line, on standard error and on the
# failure log, that says why and what to wire instead. Nothing reaches the other end.
source "$(dirname "$0")/lib/common.sh"
source "$lib/door.sh"

reason="usered: DOOR.SYS names COM0, a local call, and nobody can type at the sysop's console: no terminal shows \
the sysop's screen; for a caller on standard I/O the drop file must name the port wired to it (COM1 with \
KAVRO_COM1=stdio), and a local call needs a terminal that shows the sysop's screen, or a key file for its console"

for kind in socket pipe; do
  d="$work/$kind"
  door_dir "$d" ""
  sed -i '1s/^COM1:/COM0:/' "$d/DOOR.SYS"
  KAVRO_LOG="$d/failures.log" python3 "$lib/standard_io_door.py" "$kind" "$bin" "$d" 1
  check "$kind: the door ends within a second, with exit code 2" [ "$(cat "$d/exit")" = 2 ]
  check "$kind: one line on standard error" [ "$(wc -l < "$d/stderr")" -eq 1 ]
  check "$kind: it says why and what to wire instead" grep -qxF "$reason" <(cut -d' ' -f5- "$d/stderr")
  check "$kind: the failure log has the same line" cmp -s "$d/stderr" "$d/failures.log"
  check "$kind: nothing reached the other end" [ ! -s "$d/received.bin" ]
done
finish
