"""The edges of a call that only the real kernel shows, on the lines a BBS gives the door.

- A PORT1 line whose IRQ is not the UART's: no interrupt ever comes, so nothing the door
  sends leaves, and the caller's hang-up still ends the door through its carrier-lost path.
- The door under a shell wrapper that does not exec it, on a pty that is hung up: exit code 0
  and a whole screen dump, in each of ten runs.

The other edges are the unit tests' (on the fake machine, exactly): the status row's last
cell at 999 minutes (StatusTest.LongTimesFillTheLastCellWithoutScrolling), DIGI without a
driver (DriverFailureTest.ShowsItsLinesWaitsAndEnds/DigiNotLoaded), giving up the wait for a
caller (GiveUpTest.GivingUpTheWaitForACallerIsSaid/F10, /Esc), and the RIP check nobody
answers (RipTest.ATerminalThatDoesNotAnswerIsListenedToForAllPasses; its length on a real
line is bench/rip_check.sh's figure).
"""
import ctypes
import fcntl
import os
import pty
import re
import subprocess
import termios
import time

import pytest

from callers import AnsweringCaller, Caller
from door_dirs import free_port
from sysop_terminal import SysopTerminal

PR_SET_CHILD_SUBREAPER = 36


def test_a_hang_up_ends_a_door_whose_port_has_the_wrong_irq(door_dir, usered, clean_env, started):
    d = door_dir("irq", [b"PORT1 3F8 5"])
    port = free_port()
    sysop = SysopTerminal([usered], d, dict(clean_env, KAVRO_COM1="tcp:127.0.0.1:%d" % port,
                                            KAVRO_SCREEN_DUMP=os.path.join(d, "final.dump")))
    started.append(sysop)
    caller = Caller.dial(port)
    # The status row runs while the line waits for its caller too: the record screen says
    # the call has begun.
    sysop.wait_shows("RECORD NUMBER 1 OF 12")
    sysop.wait_door_is_up()
    caller.hang_up()
    assert sysop.exit_code() == 0
    with open(os.path.join(d, "final.dump"), encoding="utf-8") as f:
        assert "Carrier Dropped, returning to BBS." in f.read()


def wrapped_run(d, usered):
    """One run of the door under `bash -i -c` on a new pty, hung up at the record screen:
    the door's exit status, or None when the wrapper took it and could not write it down."""
    master, slave = pty.openpty()
    env = dict(os.environ, KAVRO_COM1="stdio", KAVRO_SCREEN_DUMP=os.path.join(d, "final.dump"))
    env.pop("KAVRO_CONSOLE", None)
    # A door that ends before its wrapper dies is the wrapper's child to the end: the
    # wrapper then keeps its exit code for us.
    shell = subprocess.Popen(["bash", "-i", "-c", '"$0"; echo $? > door.status; echo "door ended"', usered],
                             cwd=d, env=env, stdin=slave, stdout=slave, stderr=slave, start_new_session=True,
                             preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
    os.close(slave)
    # A terminal that answers the line's character set question, as a real one does: no
    # wait for the question's end.
    caller = AnsweringCaller(master, "utf-8")
    caller.expect_exact(b"RECORD NUMBER 1 OF 12", timeout=15)
    with open("/proc/%d/task/%d/children" % (shell.pid, shell.pid)) as f:
        door_pid = int(f.read().split()[0])
    caller.hang_up()
    status, shell_reaped = None, False
    deadline = time.monotonic() + 10
    while status is None and time.monotonic() < deadline:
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
    if status is not None:
        return os.waitstatus_to_exitcode(status)
    if os.path.exists(os.path.join(d, "door.status")):
        with open(os.path.join(d, "door.status")) as f:
            return int(f.read())
    return None


@pytest.mark.parametrize("run", range(1, 11))
def test_a_door_under_a_wrapper_shell_ends_whole_at_the_hang_up(run, door_dir, usered):
    # The wrapper's death orphans the door: this process takes it over to learn its exit
    # code. A door that the dying wrapper reaped before it could write the code down leaves
    # nothing to judge: that run is made again.
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1)
    for attempt in range(20):
        d = door_dir("wrapper-%d" % attempt)
        code = wrapped_run(d, usered)
        if code is not None:
            break
    assert code == 0
    with open(os.path.join(d, "final.dump"), "rb") as f:
        dump = f.read().decode("utf-8", "replace").split("\n")
    assert len(dump) == 52 and re.fullmatch(r"cursor \d+ \d+", dump[50]) and dump[51] == "", dump
