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

# Debian's python3-pexpect and python3-pyte install for the system interpreter, which may not
# be the first python3 on the path.
python=$(PATH=/usr/bin:$PATH command -v python3)
"$python" - "$bin" "$work" "$calls" "$here/tests/fixtures/dropfiles/DOOR.SYS.com4-short.crlf" \
  "$here/tests/e2e/lib" <<'PY'
import os, statistics, sys, time

bin_dir, work, calls, door_sys, lib = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5]
sys.path.insert(0, lib)
from callers import RIP_QUERY
from door_dirs import make_door_dir
from doors import Door


def wakes_and_cpu(pid):
    """The times the process has slept and been woken, and its CPU seconds."""
    with open("/proc/%d/status" % pid) as f:
        wakes = next(int(line.split()[1]) for line in f if line.startswith("voluntary_ctxt_switches"))
    with open("/proc/%d/schedstat" % pid) as f:
        return wakes, int(f.read().split()[0]) / 1e9


took, wakes, cpu = [], [], []
for n in range(calls):
    d = make_door_dir(work, bin_dir, door_sys, "rip-%d" % n, [])
    env = {k: v for k, v in os.environ.items() if not k.startswith("KAVRO_")}
    door = Door(os.path.join(bin_dir, "usered"), d, "tcp", dict(env, KAVRO_CONSOLE="none"), options="cp437")
    caller = door.dial()
    caller.expect_exact(RIP_QUERY, timeout=15)
    asked = time.monotonic()
    w0, c0 = wakes_and_cpu(door.process.pid)
    caller.expect_exact(b"\r\n", timeout=10)
    took.append(time.monotonic() - asked)
    w1, c1 = wakes_and_cpu(door.process.pid)
    wakes.append(w1 - w0)
    cpu.append(c1 - c0)
    caller.hang_up()
    door.exit_code()
median = statistics.median(took)
ok = 1.3 <= median <= 1.6 and max(wakes) <= 5
print("RIP check without an answer: median %.3f s, slowest %.3f s over %d calls (target 1.3-1.6 s); "
      "at most %d wakes (target <= 5), median %.2f ms CPU%s"
      % (median, max(took), calls, max(wakes), 1000 * statistics.median(cpu), "" if ok else "  FAIL"))
sys.exit(0 if ok else 1)
PY
