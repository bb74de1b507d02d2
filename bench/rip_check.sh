#!/usr/bin/env bash
# The RIP check with nobody answering, as a caller meets it, over five calls on a loopback
# TCP line: the time from the RIP query reaching the caller to the line end that follows it,
# and what the door costs meanwhile, its wakes (the times it slept and was woken) and its
# CPU time. The check waits its whole length in one sleep once it has looked the first
# time: the target is a length of 1.3-1.6 s (0.222 s, then 667 passes of 2 ms) and at most
# 5 wakes, where passes that each slept 2 ms took some 660 wakes.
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


def wakes_and_cpu(pid):
    """The times the process has slept and been woken, and its CPU seconds."""
    with open("/proc/%d/status" % pid) as f:
        wakes = next(int(line.split()[1]) for line in f if line.startswith("voluntary_ctxt_switches"))
    with open("/proc/%d/schedstat" % pid) as f:
        return wakes, int(f.read().split()[0]) / 1e9


took, wakes, cpu = [], [], []
for n in range(calls):
    d = make_door_dir(work, bin_dir, door_sys, "rip-%d" % n, [])
    port = free_port()
    env = dict(os.environ, KAVRO_CONSOLE="none", KAVRO_COM1="tcp:127.0.0.1:%d,cp437" % port)
    door = subprocess.Popen([os.path.join(bin_dir, "usered")], cwd=d, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    caller = Caller(port)
    caller.expect(b"\x1b[!", 15)
    asked = time.monotonic()
    w0, c0 = wakes_and_cpu(door.pid)
    mark = len(caller.received)
    while b"\r\n" not in caller.received[mark:] and time.monotonic() - asked < 10:
        caller._receive(0.001)
    took.append(time.monotonic() - asked)
    w1, c1 = wakes_and_cpu(door.pid)
    wakes.append(w1 - w0)
    cpu.append(c1 - c0)
    caller.hang_up()
    try:
        door.wait(10)
    except subprocess.TimeoutExpired:
        door.kill()
median = statistics.median(took)
ok = 1.3 <= median <= 1.6 and max(wakes) <= 5
print("RIP check without an answer: median %.3f s, slowest %.3f s over %d calls (target 1.3-1.6 s); "
      "at most %d wakes (target <= 5), median %.2f ms CPU%s"
      % (median, max(took), calls, max(wakes), 1000 * statistics.median(cpu), "" if ok else "  FAIL"))
sys.exit(0 if ok else 1)
PY
