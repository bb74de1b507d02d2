#!/usr/bin/env bash
# The edges of a call as a sysop meets them, on a TCP line: the RIP check with nobody
# answering waits its whole length and then ends (how long it takes is bench/rip_check.sh's
# figure, 1.3-1.6 s; a loaded machine stretches it, so here only that it ends); F7 at 999 minutes
# shows all seven characters of the time in columns 74-80 of the status row, and nothing
# scrolls; DIGI without a Digi driver shows the driver failure for at least 3 s and ends
# with exit code 0; a PORT1 line whose IRQ is not the UART's still ends within 2 s of the
# caller's hang-up; while the line awaits its caller the status row runs and F10 or ESC
# give up, ending as an eject does. Then the door under a shell wrapper that does not exec
# it, on a pty that is hung up: exit code 0 and a whole screen dump, ten times out of ten.
source "$(dirname "$0")/lib/common.sh"
source "$lib/door.sh"

"$python" - "$bin" "$work" "$lib" "$fixtures/DOOR.SYS.com4-short.crlf" <<'PY' || fail "an edge of the call"
import ctypes, os, pty, re, signal, socket, subprocess, sys, time

bin_dir, work, lib, door_sys = sys.argv[1:5]
sys.path.insert(0, lib)
from caller import Caller
from door_dirs import free_port, make_door_dir

failed = 0


def door_dir(name, cfg_lines=(), minutes=None):
    return make_door_dir(work, bin_dir, door_sys, name, cfg_lines, minutes, keys=True)


def check(what, ok, detail=""):
    global failed
    print(("ok: " if ok else "FAIL: ") + what + ("" if ok else " (%s)" % detail))
    failed += 0 if ok else 1


class Door:
    """usered headless in d, its caller on a TCP line, the sysop's keys through d/keys."""

    def __init__(self, d, **env):
        self.d = d
        self.keys = os.open(os.path.join(d, "keys"), os.O_RDWR)
        self.port = free_port()
        full = dict(os.environ, KAVRO_CONSOLE="none", KAVRO_KEYBOARD=os.path.join(d, "keys"),
                    KAVRO_COM1="tcp:127.0.0.1:%d" % self.port, KAVRO_SCREEN_DUMP=os.path.join(d, "final.dump"),
                    **env)
        self.started = time.monotonic()
        self.proc = subprocess.Popen([os.path.join(bin_dir, "usered")], cwd=d, env=full, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def type(self, keys):
        os.write(self.keys, keys)

    def wait(self, seconds=10):
        try:
            return self.proc.wait(seconds)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            return "running"
        finally:
            os.close(self.keys)

    def rows(self):
        return open(os.path.join(self.d, "final.dump"), "rb").read().decode("utf-8").split("\n")[:25]


# The RIP check with nobody answering.
door = Door(door_dir("rip"))
caller = Caller(door.port)
caller.expect(b"\x1b[!", 15)
asked = time.monotonic()
mark = len(caller.received)
while b"\r\n" not in caller.received[mark:] and time.monotonic() - asked < 10:
    caller._receive(0.001)
took = time.monotonic() - asked
check("RIP check without an answer: waits its length, then ends (%.3f s)" % took,
      1.3 <= took and b"\r\n" in caller.received[mark:], "%.3f s" % took)
caller.hang_up()
door.wait()

# F7 at 999 minutes.
door = Door(door_dir("status", [b"MAXTIME 1500"], minutes=999))
caller = Caller(door.port)
caller.expect(b"RECORD NUMBER 1 OF 12", 15)
door.type(b"\x00\x41")  # F7
caller.pause(1.5)
caller.hang_up()
code = door.wait()
rows = door.rows()
field = rows[24][73:80]
check("F7 at 999 minutes: columns 74-80 hold %r" % field, re.fullmatch(r"1003:[0-6]\d", field) is not None, field)
check("F7 at 999 minutes: nothing scrolled", rows[0].startswith("\u2554") and "RECORD NUMBER 1 OF 12" in rows[1],
      rows[:2])
check("F7 at 999 minutes: exit code 0", code == 0, code)

# DIGI without a Digi driver.
door = Door(door_dir("digi", [b"DIGI"]), KAVRO_DIGI="none")
code = door.wait()
took = time.monotonic() - door.started
rows = door.rows()
at = next((i for i, r in enumerate(rows) if r.startswith("DigiDriver was not initialized properly!")), None)
check("DIGI without a driver: the failure row after a blank line", at is not None and rows[at - 1].strip() == "",
      rows[:6])
check("DIGI without a driver: at least 3 s (%.1f s), exit code 0" % took, took >= 3.0 and code == 0, (took, code))

# A PORT1 line whose IRQ is not the UART's: the caller gets nothing, and hangs up.
door = Door(door_dir("irq", [b"PORT1 3F8 5"]))
caller = Caller(door.port)
caller.pause(2.5)
caller.hang_up()
hung = time.monotonic()
code = door.wait()
took = time.monotonic() - hung
check("PORT1 3F8 5: the hang-up ends the door within 2 s (%.2f s), exit code 0" % took, took <= 2.0 and code == 0,
      (took, code))

# The line awaits its caller: the status row runs, and F10 or ESC give up.
for name, key in (("F10", b"\x00\x44"), ("ESC", b"\x1b")):
    door = Door(door_dir("await-" + name))
    time.sleep(2.5)
    given_up = time.monotonic()
    door.type(key)
    code = door.wait()
    took = time.monotonic() - given_up
    rows = door.rows()
    check("awaiting the caller, %s ends the door after the eject's pause (%.2f s), exit code 0" % (name, took),
          took <= 2.0 and code == 0, (took, code))
    check("awaiting the caller, %s: the eject's words" % name,
          any("The SYSOP has terminated the game" in r for r in rows), rows[:6])
    check("awaiting the caller: the status row shows the caller and the time",
          rows[24].startswith("FRANK BOYD") and re.search(r"\d+:\d\d\s*$", rows[24]) is not None, rows[24])

# The door under a wrapper shell that does not exec it, on a pty that is hung up. The
# wrapper's death orphans the door: this process takes it over to learn its exit code.
PR_SET_CHILD_SUBREAPER = 36
ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1)
# A door that the dying wrapper reaped before it could write the code down leaves nothing to
# judge: that run is made again, until ten runs tell their exit code.
runs = 0
for attempt in range(60):
    if runs == 10:
        break
    d = door_dir("wrapper-%d" % attempt)
    master, slave = pty.openpty()
    env = dict(os.environ, KAVRO_COM1="stdio", KAVRO_SCREEN_DUMP=os.path.join(d, "final.dump"))
    env.pop("KAVRO_CONSOLE", None)
    # A door that ends before its wrapper dies is the wrapper's child to the end: the wrapper
    # then keeps its exit code for us.
    shell = subprocess.Popen(["bash", "-i", "-c", '"$0"; echo $? > door.status; echo "door ended"',
                              os.path.join(bin_dir, "usered")],
                             cwd=d, env=env, stdin=slave, stdout=slave, stderr=slave, start_new_session=True,
                             preexec_fn=lambda: __import__("fcntl").ioctl(0, __import__("termios").TIOCSCTTY, 0))
    os.close(slave)
    seen, deadline = b"", time.monotonic() + 15
    while b"RECORD NUMBER 1 OF 12" not in seen and time.monotonic() < deadline:
        try:
            seen += os.read(master, 65536)
        except OSError:
            break
    children = open("/proc/%d/task/%d/children" % (shell.pid, shell.pid)).read().split()
    door_pid = int(children[0]) if children else None
    os.close(master)  # the hang-up
    status, code, shell_reaped = None, None, False
    deadline = time.monotonic() + 10
    while door_pid and status is None and time.monotonic() < deadline:
        try:
            pid, st = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:  # nobody left to wait for: the wrapper took the door's end
            break
        if pid == door_pid:
            status = st
        elif pid == shell.pid:
            shell_reaped = True
        elif pid == 0:
            time.sleep(0.02)
    if not shell_reaped:
        shell.wait(5)
    if status is not None and os.WIFEXITED(status):
        code = os.WEXITSTATUS(status)
    elif status is None and os.path.exists(os.path.join(d, "door.status")):
        code = int(open(os.path.join(d, "door.status")).read())
    dump = open(os.path.join(d, "final.dump"), "rb").read().decode("utf-8", "replace").split("\n") \
        if os.path.exists(os.path.join(d, "final.dump")) else []
    whole = len(dump) == 52 and re.fullmatch(r"cursor \d+ \d+", dump[50]) is not None and dump[51] == ""
    if code is None and status is None:
        continue
    runs += 1
    check("wrapper shell, run %d: the door ends with exit code 0" % runs, code == 0, "%s, %s" % (status, code))
    check("wrapper shell, run %d: the screen dump is whole" % runs, whole, len(dump))
check("wrapper shell: ten runs told their exit code", runs == 10, runs)
sys.exit(1 if failed else 0)
PY
finish
