#!/usr/bin/env bash
# The RIP check with nobody answering, as a caller meets it: the time from the RIP query
# reaching the caller to the line end that follows it, over five calls on a loopback TCP
# line. The check waits its whole length (1.3-1.6 s measured here); the target is at most
# 1.9 s, well short of the 2.3 s that sleeping a whole time slice per pass would take.
#   bench/rip_check.sh [build/bin] [calls]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bin="$(cd "${1:-$here/build/bin}" && pwd)"
calls=${2:-5}
work=$(mktemp -d /tmp/kavro-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

python3 - "$bin" "$work" "$calls" "$here/tests/fixtures/dropfiles/DOOR.SYS.com4-short.crlf" \
  "$here/tests/e2e/lib" <<'PY'
import os, statistics, subprocess, sys, time

bin_dir, work, calls, door_sys, lib = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5]
sys.path.insert(0, lib)
from caller import Caller
from door_dirs import free_port, make_door_dir

took = []
for n in range(calls):
    d = make_door_dir(work, bin_dir, door_sys, "rip-%d" % n, [])
    port = free_port()
    env = dict(os.environ, KAVRO_CONSOLE="none", KAVRO_COM1="tcp:127.0.0.1:%d,cp437" % port)
    door = subprocess.Popen([os.path.join(bin_dir, "usered")], cwd=d, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    caller = Caller(port)
    caller.expect(b"\x1b[!", 15)
    asked = time.monotonic()
    mark = len(caller.received)
    while b"\r\n" not in caller.received[mark:] and time.monotonic() - asked < 10:
        caller._receive(0.001)
    took.append(time.monotonic() - asked)
    caller.hang_up()
    try:
        door.wait(10)
    except subprocess.TimeoutExpired:
        door.kill()
median = statistics.median(took)
print("RIP check without an answer: median %.3f s, slowest %.3f s over %d calls "
      "(reference 1.3-1.6 s, target <= 1.9 s)" % (median, max(took), calls))
sys.exit(0 if median <= 1.9 else 1)
PY
