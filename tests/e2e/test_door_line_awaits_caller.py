"""A door on a TCP line that nobody has called yet, at the sysop's terminal: the bottom row
of the window says which port waits, where the caller reaches it and which keys give up,
beside the status row. Once the caller connects the row is gone, and from there on the
caller gets exactly the bytes, and the sysop sees exactly the screen, of a call whose caller
came at once.
"""
import os

from doors import Door
from sysop_terminal import SysopTerminal


def window(d):
    """Rows 1-24 of the screen dump, text and colours, and the cursor."""
    with open(os.path.join(d, "final.dump"), encoding="utf-8") as f:
        lines = f.read().split("\n")
    return lines[0:24] + lines[25:49] + lines[50:51]


def quit_call(caller):
    caller.send(b"q")
    caller.until_closed()


def test_the_wait_is_said_until_the_caller_comes_then_the_call_is_as_without_it(door_dir, usered, clean_env,
                                                                                started):
    at_once = door_dir("at-once")
    door = Door(usered, at_once, "tcp", dict(clean_env, KAVRO_CONSOLE="none"))
    started.append(door)
    at_once_caller = door.dial()
    at_once_caller.expect_exact(b"RECORD NUMBER 1 OF 12", timeout=15)
    quit_call(at_once_caller)
    assert door.exit_code() == 0

    waits = door_dir("waits")
    sysop = SysopTerminal([usered], waits, dict(clean_env, KAVRO_SCREEN_DUMP=os.path.join(waits, "final.dump"),
                                                KAVRO_COM1="tcp:127.0.0.1:%d" % door.port))
    started.append(sysop)
    waiting = "COM1: waiting for a caller on tcp 127.0.0.1:%d; F10 or ESC gives up" % door.port
    sysop.wait_until(lambda: sysop.row(24).startswith(waiting), repr(waiting))
    cell = sysop.screen.buffer[23][0]
    assert (cell.fg, cell.bg, cell.bold, cell.reverse) == ("white", "black", False, False), \
        "in the window's colours, light grey on black"
    sysop.wait_door_is_up()
    caller = door.dial()
    caller.expect_exact(b"RECORD NUMBER 1 OF 12", timeout=15)
    sysop.wait_shows("RECORD NUMBER 1 OF 12")
    assert not any("waiting for a caller" in r for r in sysop.screen.display), "the bottom row's words are gone"
    quit_call(caller)
    assert sysop.exit_code() == 0
    assert caller.received == at_once_caller.received, "the caller got the bytes of a caller who came at once"
    assert window(waits) == window(at_once), "the sysop's window is that of a call without a wait"
