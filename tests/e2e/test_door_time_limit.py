"""The caller's time limit where the door's own order puts it: at the first key wait. On a
tcp line, a telnet line and a pty as standard I/O, each opted out of the caller-terminal
defaults (cp437,nodelbs,noclearhome), DOOR.SYS gives the caller 1, 0 and -5 minutes.
- While a tcp or telnet line waits for its caller, the sysop's bottom row says so and the
  status row runs, showing 0:00 for a caller with no time left; nothing ends the call.
- With 1 minute the call goes on: the caller gets the record screen, up to its last cursor
  move (ESC[13;56f), where the door waits for a key; Q quits, and nothing is logged.
- With 0 or -5 minutes the caller gets exactly those bytes too, then the blank line of the
  time-up (CR LF), and the door ends with exit code 0; the failure log says the time ran
  out, not that the carrier was lost.
"""
import os
import re

import pytest

from callers import Caller, TelnetCaller
from door_dirs import free_port
from doors import Door
from sysop_terminal import SysopTerminal

OPTED_OUT = "cp437,nodelbs,noclearhome"
FIRST_KEY_WAIT = b"\x1b[13;56f"  # the record screen's last cursor move


def call(line, minutes, d, usered, clean_env, started):
    """One call with that many minutes left in d's DOOR.SYS: what the caller got."""
    path = os.path.join(d, "DOOR.SYS")
    with open(path, "rb") as f:
        lines = f.read().split(b"\r\n")
    lines[18] = b"%d" % minutes
    with open(path, "wb") as f:
        f.write(b"\r\n".join(lines))
    env = dict(clean_env, KAVRO_LOG=os.path.join(d, "failures.log"))
    if line == "stdio":
        door = Door(usered, d, "stdio", env, OPTED_OUT)
        started.append(door)
        caller, ended = door.caller, door.exit_code
    else:
        port = free_port()
        wired = "tcp:127.0.0.1:%d,%s" % (port, OPTED_OUT) + (",telnet" if line == "telnet" else "")
        sysop = SysopTerminal([usered], d, dict(env, KAVRO_COM1=wired))
        started.append(sysop)
        waiting = "COM1: waiting for a caller on tcp 127.0.0.1:%d; F10 or ESC gives up" % port
        sysop.wait_until(lambda: sysop.row(24).startswith(waiting), repr(waiting))
        if minutes <= 0:
            sysop.wait_until(lambda: sysop.row(25)[73:77] == "0:00", "no time left on the status row")
        caller = (TelnetCaller if line == "telnet" else Caller).dial(port)
        started.append(caller)
        ended = sysop.exit_code
    if minutes > 0:
        caller.expect_exact(FIRST_KEY_WAIT, timeout=15)
        caller.send(b"q")
    caller.until_closed(seconds=15)
    assert ended() == 0
    return bytes(caller.received)


def logged(d):
    path = os.path.join(d, "failures.log")
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return f.read().splitlines()


@pytest.mark.parametrize("minutes", [1, 0, -5])
@pytest.mark.parametrize("line", ["tcp", "telnet", "stdio"])
def test_the_time_limit_comes_at_the_first_key_wait(line, minutes, door_dir, usered, clean_env, started):
    d = door_dir("door")
    got = call(line, minutes, d, usered, clean_env, started)
    assert b"RECORD NUMBER 1 OF 12" in got
    if minutes > 0:
        assert logged(d) == [], "Q quits and nothing is logged"
        return
    reference = call(line, 1, door_dir("one-minute"), usered, clean_env, started)
    wait = reference.find(FIRST_KEY_WAIT)
    assert wait > 0
    assert got == reference[:wait + len(FIRST_KEY_WAIT)] + b"\r\n", \
        "the bytes of the 1-minute call up to its first key wait, then CR LF"
    said = logged(d)
    assert len(said) == 1 and re.fullmatch(r".* node 1 usered: the caller's time ran out; .*", said[0]), said
