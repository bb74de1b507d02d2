"""A BBS that gives the door the caller's pty as standard input, output and error, and no
drop file: the caller's terminal gets no failure line, the KAVRO_LOG file does (the other
reasons a node gives are failure_reasons.sh's)."""
import os

from callers import Caller
from doors import Door


def test_the_caller_gets_no_line_the_log_does(door_dir, usered, clean_env, started):
    d = door_dir("nodrop")
    os.remove(os.path.join(d, "DOOR.SYS"))
    log = os.path.join(d, "nodes.log")
    door = Door(usered, d, "stdio", dict(clean_env, KAVRO_CONSOLE="none", KAVRO_LOG=log), stderr_on_line=True)
    started.append(door)
    door.caller.until_closed(seconds=20)
    assert door.exit_code(seconds=20) == 0
    assert b"usered:" not in door.caller.received
    with open(log) as f:
        said = f.read()
    assert said.count("\n") == 1 and "cannot open the drop file" in said, said
