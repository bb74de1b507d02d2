"""No wait of the door outlives its caller. In every state a caller can leave it waiting in
(the record screen's command prompt, a line entry, the date entry, a choice question, the
[PAUSE] prompt, the RIP check, the sysop's chat), on a TCP line and on a pty that is the
door's standard I/O: the caller hanging up, SIGHUP and SIGTERM each end the door through its
carrier-lost path ("Carrier Dropped, returning to BBS." on the sysop's screen, exit code 0),
and users.dat stays byte for byte as it was. How soon is bench/door_line.sh's figure.
"""
import os

import pytest

from callers import RIP_QUERY
from doors import Door

F2 = b"\x00\x3c"
STATES = {
    # name: the steps to it, (what the caller sends, or None for the sysop's F2; what shows)
    "record": [],
    "line": [(b"g", b"What city is this user calling from : ")],
    "date": [(b"d", b"  /  /")],
    "choice": [(b"h", b"F = Female")],
    "pause": [(b",", b"PAUSE")],
    "chat": [(None, b"The SYSOP wants to chat with you.")],
    "rip": None,
}


@pytest.mark.parametrize("ending", ["hang-up", "HUP", "TERM"])
@pytest.mark.parametrize("state", list(STATES))
@pytest.mark.parametrize("line", ["tcp", "stdio"])
def test_the_end_of_the_call_ends_the_door(line, state, ending, door_dir, usered, clean_env, started):
    d = door_dir("door", keys=True)
    with open(os.path.join(d, "users.dat"), "rb") as f:
        before = f.read()
    # Held open both ways before the door opens it, so that neither side blocks.
    keys = os.open(os.path.join(d, "keys"), os.O_RDWR)
    env = dict(clean_env, KAVRO_KEYBOARD=os.path.join(d, "keys"))
    if line == "tcp":
        env["KAVRO_CONSOLE"] = "none"
    door = Door(usered, d, line, env)
    started.append(door)
    caller = door.dial() if line == "tcp" else door.caller
    if STATES[state] is None:
        caller.expect_exact(RIP_QUERY, timeout=15)
    else:
        caller.expect_exact(b"RECORD NUMBER 1 OF 12", timeout=15)
        for send, shown in STATES[state]:
            if send is None:
                os.write(keys, F2)
            else:
                caller.send(send)
            caller.expect_exact(shown)
    door.wait_blocked()
    if ending == "hang-up":
        caller.hang_up()
    else:
        door.send_signal(ending)
    code = door.exit_code()
    os.close(keys)
    assert code == 0
    assert "Carrier Dropped, returning to BBS." in door.dump_text()
    with open(os.path.join(d, "users.dat"), "rb") as f:
        assert f.read() == before
