"""usered as a door for a caller on a TCP line, the sysop at a terminal of their own (a pty
shown by pyte), through each of its three serial drivers (its own UART driver, a resident
FOSSIL, a resident Digi driver): a DOOR.SYS naming COM1, the RIP query, the environment
report on the sysop's screen, the caller editing a record and quitting, the caller's screen
against the sysop's cell for cell, and a caller who hangs up in the middle of a line entry.
A caller whose terminal answers the RIP query gets RIP graphics; a control file that asks
for a FOSSIL where none is loaded stops the door with its message (the three seconds it
stays are the unit tests': DriverFailureTest).
"""
import os
import subprocess

import pytest

import bbs_terminal
from callers import RIP_QUERY, Caller
from door_dirs import city_of_record, free_port, records_of
from sysop_terminal import SysopTerminal

# driver: the control file's line, the machine's settings, what the environment report names
DRIVERS = {
    "internal": ([], {}, []),
    "fossil": ([b"FOSSIL"], {"KAVRO_FOSSIL": "loaded", "KAVRO_FOSSIL_ID": "Quillhaven FOSSIL driver rev 5"},
               ["Quillhaven FOSSIL driver rev 5"]),
    "digi": ([b"DIGI"], {"KAVRO_DIGI": "loaded:5"}, ["DIGIDRV  Version[5] : PC/Xm2"]),
}


def start(usered, d, clean_env, started, host=()):
    """The door in d at the sysop's terminal, its caller dialled in on a tcp line."""
    port = free_port()
    sysop = SysopTerminal([usered], d, dict(clean_env, KAVRO_COM1="tcp:127.0.0.1:%d" % port,
                                            KAVRO_SCREEN_DUMP=os.path.join(d, "final.dump"), **dict(host)))
    started.append(sysop)
    caller = Caller.dial(port)
    started.append(caller)
    return sysop, caller


def dump_text(d):
    with open(os.path.join(d, "final.dump"), encoding="utf-8") as f:
        return f.read()


@pytest.mark.parametrize("driver", list(DRIVERS))
def test_the_caller_edits_a_record_and_quits(driver, door_dir, usered, clean_env, started):
    line, host, identification = DRIVERS[driver]
    d = door_dir("door", line)
    sysop, caller = start(usered, d, clean_env, started, host)
    caller.expect_exact(b"\x1b[0;30m\r\n", timeout=15)
    caller.expect_exact(RIP_QUERY)
    caller.expect_exact(b"RECORD NUMBER 1 OF 12")
    for send, shown in ((b".", b"RECORD NUMBER 2 OF 12"), (b"g", b"What city is this user calling from : "),
                        (b"Fargo\r", b"RECORD NUMBER 2 OF 12")):
        caller.send(send)
        caller.expect_exact(shown)
    caller.send(b"q")
    caller.until_closed()
    assert sysop.exit_code() == 0
    assert sysop.showed_at_once("Checking for RIP", "Dos 5.0+ Detected", *identification)
    problems = bbs_terminal.compare(bbs_terminal.caller_screen(bytes(caller.received)),
                                    bbs_terminal.load_dump(os.path.join(d, "final.dump")))
    assert not problems, "\n".join(problems)
    assert city_of_record(d, 2) == "Fargo"
    assert records_of(d) == 12


@pytest.mark.parametrize("driver", list(DRIVERS))
def test_a_caller_who_hangs_up_in_the_middle_of_the_city(driver, door_dir, usered, clean_env, started):
    line, host, _ = DRIVERS[driver]
    d = door_dir("door", line)
    with open(os.path.join(d, "users.dat"), "rb") as f:
        before = f.read()
    sysop, caller = start(usered, d, clean_env, started, host)
    caller.expect_exact(b"RECORD NUMBER 1 OF 12", timeout=15)
    caller.send(b"g")
    caller.expect_exact(b"What city is this user calling from : ")
    caller.send(b"Far")
    caller.expect_exact(b"Far")
    caller.hang_up()
    assert sysop.exit_code() == 0
    assert "Carrier Dropped, returning to BBS." in dump_text(d)
    with open(os.path.join(d, "users.dat"), "rb") as f:
        assert f.read() == before, "users.dat is whole and unchanged"


def test_a_caller_whose_terminal_answers_ripscrip_gets_rip_graphics(door_dir, usered, clean_env, started):
    d = door_dir("door")
    sysop, caller = start(usered, d, clean_env, started)
    caller.expect_exact(RIP_QUERY, timeout=15)
    caller.send(b"RIPSCRIP015400")
    caller.expect_exact(b"RECORD NUMBER 1 OF 12")
    caller.send(b"q")
    caller.until_closed()
    assert sysop.exit_code() == 0
    assert sysop.showed_at_once("Checking for RIP", "Rip Detected")
    # With RIP graphics the status colours are not sent: the line break after the check is
    # followed by the record screen, not by ESC[44m.
    after = bytes(caller.received).split(RIP_QUERY, 1)[1]
    assert b"\r\n" in after and not after.startswith(b"\r\n\x1b[44m")


def test_fossil_with_none_loaded_stops_the_door_with_its_message(door_dir, usered, clean_env):
    d = door_dir("door", [b"FOSSIL"])
    with open(os.path.join(d, "users.dat"), "rb") as f:
        before = f.read()
    env = dict(clean_env, KAVRO_CONSOLE="none", KAVRO_COM1="tcp:127.0.0.1:%d" % free_port(),
               KAVRO_SCREEN_DUMP=os.path.join(d, "final.dump"))
    done = subprocess.run([usered], cwd=d, env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=20)
    assert done.returncode == 0
    rows = bbs_terminal.load_dump(os.path.join(d, "final.dump"))[0]
    # Under the drop-file reader's line, a blank line, then the two lines of the message.
    assert [r.rstrip() for r in rows[:4]] == [
        'Opening "DOOR.SYS".', "", "Fossil was not initialized properly! You should change to INTERNAL",
        "communications routines."]
    with open(os.path.join(d, "users.dat"), "rb") as f:
        assert f.read() == before, "users.dat is untouched"
