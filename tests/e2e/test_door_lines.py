"""The door's call on each kind of line a BBS hands it, with a scripted caller: the caller
steps to record 2, types its city with a slip that its Backspace key puts right, and hangs
up; its screen, on a BBS terminal, is the sysop's screen dump cell for cell but for the
carrier message the sysop alone sees (line_screen.py), and users.dat holds the city.

- stdio: a pty whose slave is the door's standard input and output and the controlling
  terminal of its session (KAVRO_COM1=stdio, and no KAVRO_CONSOLE: the sysop's screen must
  then stay off the caller's terminal); the door's terminal is raw while it runs, and the
  caller hangs up by closing the master, which the kernel tells the door with SIGHUP.
- fd: the caller's connection as an inherited socket, as a BBS hands over the telnet socket
  it accepted: a plain byte stream, the same speaking telnet (the door offers character mode
  at once, and the caller answers as a telnet client does), and a UTF-8 caller.
- tcp with no options, callers whose Backspace sends DEL: a terminal that answers nothing
  (the line waits out its question and takes the PC character set), a UTF-8 terminal that
  answers cursor position reports (one column for the box character of the question: the
  glyphs arrive as UTF-8), and one of the PC character set (three columns: PC bytes).

Then SIGHUP and SIGTERM, as BBS software sends them when a caller drops, reach a door on a
pty in the middle of a line entry: the carrier-lost path, the pty's settings as they were,
users.dat unchanged.
"""
import os
import re

import pytest

from callers import AnsweringCaller, Caller, TelnetCaller
from door_dirs import city_of_record, records_of
from doors import Door
import line_screen

CARRIER_LOST = "node 1 usered: the caller's line (COM1) lost its carrier; nothing to do if the caller hung up, " \
               "else check that line"

# id: line, its options, the caller (class, arguments), what its Backspace key sends, what
# its terminal draws
LINES = {
    "stdio": ("stdio", "", (Caller,), b"\b", "cp437"),
    "stdio-utf8": ("stdio", "utf8", (Caller,), b"\b", "utf-8"),
    "fd": ("fd", "", (Caller,), b"\b", "cp437"),
    "fd-telnet": ("fd", "telnet", (TelnetCaller,), b"\b", "cp437"),
    "fd-utf8": ("fd", "utf8", (Caller,), b"\b", "utf-8"),
    "tcp-silent-terminal": ("tcp", "", (Caller,), b"\x7f", "cp437"),
    "tcp-utf8-terminal": ("tcp", "", (AnsweringCaller, "utf-8"), b"\x7f", "utf-8"),
    "tcp-cp437-terminal": ("tcp", "", (AnsweringCaller, "cp437"), b"\x7f", "cp437"),
}


def start(usered, d, line, options, caller, clean_env, started):
    env = dict(clean_env)
    if line == "tcp":
        env["KAVRO_CONSOLE"] = "none"
    door = Door(usered, d, line, env, options, caller_class=caller[0])
    started.append(door)
    return door, (door.dial(*caller) if line == "tcp" else door.caller)


@pytest.mark.parametrize("kind", list(LINES))
def test_the_caller_edits_the_city_and_hangs_up(kind, door_dir, usered, clean_env, started):
    line, options, caller_kind, backspace, encoding = LINES[kind]
    d = door_dir("door")
    door, caller = start(usered, d, line, options, caller_kind, clean_env, started)
    caller.expect_exact(b"RECORD NUMBER 1 OF 12", timeout=15)
    if line == "stdio":
        assert door.is_raw(), "the door's terminal is raw while it runs"
    if isinstance(caller, TelnetCaller):
        assert caller.offered(), "the door offered character mode"
    for send, shown in ((b".", b"RECORD NUMBER 2 OF 12"), (b"g", b"What city is this user calling from : "),
                        (b"Fargq", b"Fargq"), (backspace, b"\b \b"), (b"o\r", b"RECORD NUMBER 2 OF 12")):
        caller.send(send)
        caller.expect_exact(shown)
    caller.expect_exact(b"\x1b[13;56f")  # the record drawn again, to its last cursor move
    caller.hang_up()
    assert door.exit_code() == 0
    problems, _ = line_screen.hung_up_problems(bytes(caller.received), door.dump(), encoding)
    assert not problems, "\n".join(problems)
    assert city_of_record(d, 2) == "Fargo"
    assert records_of(d) == 12
    if line == "stdio":
        # Standard error is a file here, not the caller's terminal: the lost carrier is said there.
        assert [re.sub(r"^[0-9-]+ [0-9:]+ ", "", x) for x in door.stderr_lines()] == [CARRIER_LOST]


@pytest.mark.parametrize("name", ["HUP", "TERM"])
def test_a_hang_up_signal_in_the_middle_of_a_line_entry(name, door_dir, usered, clean_env, started):
    d = door_dir("door")
    with open(os.path.join(d, "users.dat"), "rb") as f:
        before = f.read()
    door, caller = start(usered, d, "stdio", "", (Caller,), clean_env, started)
    caller.expect_exact(b"RECORD NUMBER 1 OF 12", timeout=15)
    caller.send(b"g")
    caller.expect_exact(b"What city is this user calling from : ")
    caller.send(b"Far")
    caller.expect_exact(b"Far")
    assert door.is_raw()
    door.send_signal(name)
    caller.until_closed()
    assert door.exit_code() == 0
    assert "Carrier Dropped, returning to BBS." in door.dump_text()
    assert door.terminal_settings() == door.settings_before, "the pty's settings are restored"
    with open(os.path.join(d, "users.dat"), "rb") as f:
        assert f.read() == before, "users.dat is whole and unchanged"
