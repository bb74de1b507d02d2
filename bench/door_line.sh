#!/usr/bin/env bash
# usered as a door with a caller, on each kind of line a BBS hands it: a loopback TCP line
# through each serial driver (the door's own UART driver, a resident FOSSIL, a resident
# Digi), then through the door's own driver a TCP line speaking telnet (the caller a telnet
# client in character mode, which answers the door's offer) and standard I/O on a pty (the
# door's stdin and stdout the slave, the caller at the master):
# - key to echo: the time from a caller's key leaving to its echo arriving, over 400 keys
#   typed into a line entry (a letter, then a backspace, again and again), median and 90th
#   percentile; the target is a median of at most 2 ms;
# - idle: the CPU the door costs over ten seconds with the caller connected and silent at
#   the record screen, as a share of one core (from the scheduler's nanosecond count);
#   the target is under 1%, and 0.1% is the aim beyond it;
# - hang-up: the time from the caller hanging up (closing the connection, or the pty's
#   master) to the door's exit; at most 1 s.
# The same on a TCP line through the door's own driver with the sysop's screen on a pty
# (KAVRO_CONSOLE=pty:LINK), once with nobody attached and once with a terminal program
# attached that reads all it is sent.
# Then, through the door's own driver on a TCP line, the idle CPU with the caller silent at
# three waits: the record screen, a [PAUSE] prompt (',' on record 1) and the sysop's chat
# (F2 from the sysop's keyboard); the target is at most 0.02% of one core each. Last, 1, 64
# and 256 nodes at once, each with a silent caller at its record screen, side by side with
# as many copies of bench/idle_node.c, the floor of an idle node: a small C program that
# waits in poll() on its line, wakes once a second and writes 20 bytes to its terminal (a
# pty that the benchmark reads). Over the same seconds, three rounds, the nodes' CPU against
# the C programs'; the target is at most 1.2 times theirs at each count, and one wake a
# second for each node.
#   bench/door_line.sh [build/bin] [idle seconds]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bin="$(cd "${1:-$here/build/bin}" && pwd)"
seconds=${2:-10}
work=$(mktemp -d /tmp/kavro-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/idle_node" "$here/bench/idle_node.c"

# Debian's python3-pexpect and python3-pyte install for the system interpreter, which may not
# be the first python3 on the path.
python=$(PATH=/usr/bin:$PATH command -v python3)
"$python" - "$bin" "$work" "$seconds" "$here/tests/fixtures/dropfiles/DOOR.SYS.com4-short.crlf" \
  "$here/tests/e2e/lib" <<'PY'
import os, select, socket, statistics, subprocess, sys, threading, time

bin_dir, work, idle_seconds, door_sys, lib = sys.argv[1], sys.argv[2], float(sys.argv[3]), sys.argv[4], sys.argv[5]
sys.path.insert(0, lib)
import pexpect
from callers import Caller, TelnetCaller
from door_dirs import make_door_dir
from doors import Door

usered = os.path.join(bin_dir, "usered")
environment = {k: v for k, v in os.environ.items() if not k.startswith("KAVRO_")}

failed = False


def cpu_seconds(pid):
    """CPU time of a single-threaded process, to the nanosecond where the scheduler says."""
    try:
        with open("/proc/%d/schedstat" % pid) as f:
            return int(f.read().split()[0]) / 1e9
    except (OSError, ValueError, IndexError):
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def door_dir(name, driver_line=b""):
    """Demo data called from a BBS through DOOR.SYS on COM1; driver_line, if any, goes at
    the end of kavro.cfg to pick the serial driver."""
    return make_door_dir(work, bin_dir, door_sys, name, [driver_line] if driver_line else [])


def tcp_door(name, driver="internal", telnet=False, keys=None, console="none"):
    d = door_dir(name, b"" if driver == "internal" else driver.upper().encode())
    if console == "pty":
        console = "pty:" + os.path.join(d, "console")
    env = dict(environment, KAVRO_CONSOLE=console,
               KAVRO_FOSSIL="loaded" if driver == "fossil" else "none",
               KAVRO_DIGI="loaded" if driver == "digi" else "none")
    if keys:
        env["KAVRO_KEYBOARD"] = keys
    door = Door(usered, d, "tcp", env, options="telnet" if telnet else "")
    return door.process, door.dial(TelnetCaller if telnet else Caller)


def console_attached(door):
    """A terminal program on the door's console link that reads everything it is sent."""
    proc, caller = door
    link = os.path.join(work, "console-attached", "console")
    for _ in range(100):
        if os.path.lexists(link):
            break
        time.sleep(0.1)
    fd = os.open(link, os.O_RDWR | os.O_NOCTTY)

    def read_all():
        try:
            while os.read(fd, 65536):
                pass
        except OSError:  # the door has ended and closed the pty
            pass

    threading.Thread(target=read_all, daemon=True).start()
    return proc, caller


def stdio_door(name):
    door = Door(usered, door_dir(name), "stdio", environment)
    return door.process, door.caller


def echo_ms(caller, key):
    before = len(caller.received)
    start = time.perf_counter()
    caller.send(key)
    try:
        while len(caller.received) == before:
            caller.read_nonblocking(65536, timeout=2.0 - (time.perf_counter() - start))
    except pexpect.TIMEOUT:
        raise SystemExit("no echo of %r within 2 s" % key) from None
    return (time.perf_counter() - start) * 1000


def idle_share(proc, caller):
    """CPU seconds, wall seconds and the share of one core while the caller stays silent."""
    c0, w0 = cpu_seconds(proc.pid), time.monotonic()
    caller.listen(idle_seconds)
    c1, w1 = cpu_seconds(proc.pid), time.monotonic()
    return c1 - c0, w1 - w0, 100 * (c1 - c0) / (w1 - w0)


def key_to_echo(caller):
    """Median and 90th percentile in ms over 400 keys at a line entry."""
    times = []
    for _ in range(200):
        times.append(echo_ms(caller, b"a"))
        times.append(echo_ms(caller, b"\b"))
    times.sort()
    return statistics.median(times), times[int(len(times) * 0.9)]


def hang_up_to_exit(proc, caller):
    """The door's exit code and the ms from the caller's hang-up to the door's exit."""
    caller.hang_up()
    hung = time.monotonic()
    code = proc.wait(10)
    return code, (time.monotonic() - hung) * 1000


cases = (
    ("tcp internal", lambda: tcp_door("internal")),
    ("tcp fossil", lambda: tcp_door("fossil", "fossil")),
    ("tcp digi", lambda: tcp_door("digi", "digi")),
    ("tcp,telnet", lambda: tcp_door("telnet", telnet=True)),
    ("stdio pty", lambda: stdio_door("stdio")),
    ("pty console", lambda: tcp_door("console", console="pty")),
    ("pty attached", lambda: console_attached(tcp_door("console-attached", console="pty"))),
)
for name, start in cases:
    proc, caller = start()
    caller.expect_exact(b"RECORD NUMBER 1 OF 12", timeout=15)
    caller.listen(0.5)
    cpu, wall, share = idle_share(proc, caller)

    caller.send(b"g")
    caller.expect_exact(b"What city is this user calling from : ")
    caller.listen(0.2)
    median, p90 = key_to_echo(caller)
    code, hang_up_ms = hang_up_to_exit(proc, caller)

    ok = median <= 2.0 and share < 1.0 and hang_up_ms <= 1000 and code == 0
    failed = failed or not ok
    print("%-12s key to echo: median %.3f ms, 90%% %.3f ms (target median <= 2 ms); idle with a caller: "
          "%.4f s CPU over %.1f s = %.3f%% of one core (target < 1%%, aim 0.1%%%s); hang-up to exit %.0f ms "
          "(target <= 1000 ms), exit code %d%s"
          % (name, median, p90, cpu, wall, share, ": met" if share < 0.1 else ": missed",
             hang_up_ms, code, "" if ok else "  FAIL"))

# The door's idle waits, one process each.
F2 = b"\x00\x3c"
waits = (
    ("record screen", None, None),
    ("[PAUSE]", b",", b"PAUSE"),
    ("chat", F2, b"The SYSOP wants to chat with you."),
)
for name, key, shown in waits:
    keys = os.path.join(work, "keys-" + name.strip("[]").replace(" ", "-"))
    os.mkfifo(keys)
    keyboard = os.open(keys, os.O_RDWR)
    proc, caller = tcp_door("idle-" + name.strip("[]").replace(" ", "-"), keys=keys)
    caller.expect_exact(b"RECORD NUMBER 1 OF 12", timeout=15)
    if key == F2:
        os.write(keyboard, key)
    elif key:
        caller.send(key)
    if shown:
        caller.expect_exact(shown)
    caller.listen(1.0)
    cpu, wall, share = idle_share(proc, caller)
    caller.hang_up()
    proc.wait(10)
    os.close(keyboard)
    ok = share <= 0.02
    failed = failed or not ok
    print("idle at %-14s %.4f s CPU over %.1f s = %.4f%% of one core (target <= 0.02%%)%s"
          % (name + ":", cpu, wall, share, "" if ok else "  FAIL"))


def wakes(pid):
    """The times the process has slept and been woken."""
    with open("/proc/%d/status" % pid) as f:
        return next(int(line.split()[1]) for line in f if line.startswith("voluntary_ctxt_switches"))


def idle_node_floor():
    """One copy of the C floor: its line a socket pair whose other end is returned, its
    terminal a pty whose master is returned."""
    line, far_end = socket.socketpair()
    master, terminal = os.openpty()
    proc = subprocess.Popen([os.path.join(work, "idle_node")], stdin=line, stdout=terminal)
    line.close()
    os.close(terminal)
    return proc, far_end, master


def read_terminals(masters, stop):
    """What the C programs write to their terminals, read and dropped as a terminal would."""
    watch = select.poll()
    for fd in masters:
        watch.register(fd, select.POLLIN)
    while not stop.is_set():
        for fd, _ in watch.poll(200):
            try:
                os.read(fd, 4096)
            except OSError:
                watch.unregister(fd)


# Many nodes on one machine, every caller silent at the record screen, beside the C floor.
for nodes in (1, 64, 256):
    doors = [tcp_door("node-%d-%d" % (nodes, n)) for n in range(nodes)]
    for proc, caller in doors:
        caller.expect_exact(b"RECORD NUMBER 1 OF 12", timeout=60)
    floors = [idle_node_floor() for _ in range(nodes)]
    stop = threading.Event()
    reader = threading.Thread(target=read_terminals, args=([m for _, _, m in floors], stop), daemon=True)
    reader.start()
    time.sleep(2)
    door_pids, floor_pids = [p.pid for p, _ in doors], [p.pid for p, _, _ in floors]
    door_cpu = floor_cpu = 0.0
    door_wakes = 0
    wall = 0.0
    for _ in range(3):
        d0, f0, k0 = sum(map(cpu_seconds, door_pids)), sum(map(cpu_seconds, floor_pids)), sum(map(wakes, door_pids))
        w0 = time.monotonic()
        deadline = w0 + idle_seconds
        while time.monotonic() < deadline:
            for _, caller in doors:
                caller.listen(0)
            time.sleep(0.2)
        door_cpu += sum(map(cpu_seconds, door_pids)) - d0
        floor_cpu += sum(map(cpu_seconds, floor_pids)) - f0
        door_wakes += sum(map(wakes, door_pids)) - k0
        wall += time.monotonic() - w0
    stop.set()
    reader.join()
    for proc, caller in doors:
        caller.hang_up()
    for proc, far_end, master in floors:
        far_end.close()
    for proc, _ in doors:
        proc.wait(10)
    for proc, far_end, master in floors:
        proc.wait(10)
        os.close(master)
    ratio = door_cpu / floor_cpu
    per_second = door_wakes / nodes / wall
    ok = ratio <= 1.2
    failed = failed or not ok
    print("%3d idle nodes: %.1f us CPU a node-second against the C floor's %.1f us: %.2fx (target <= 1.2x); "
          "%.2f wakes a node-second%s"
          % (nodes, 1e6 * door_cpu / nodes / wall, 1e6 * floor_cpu / nodes / wall, ratio, per_second,
             "" if ok else "  FAIL"))
sys.exit(1 if failed else 0)
PY
