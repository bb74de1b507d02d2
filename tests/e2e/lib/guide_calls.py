"""The callers of the sysop guide's recipes, for the scripts that set the recipes up with
shell tools (guide_recipes.sh, guide_nodes.sh, guide_node_slots.sh): each call is a function
of callers.py's callers, run by its name with its arguments.

    guide_calls.py telnet-edit PORT CITY
        a telnet caller dials 127.0.0.1:PORT, is offered character mode, gives record 2 the
        city CITY and quits; the door closes the line.
    guide_calls.py telnet-edit-back-at-bbs PORT CITY
        the same, but after the door the BBS says "Back at the BBS." and the caller hangs up.
    guide_calls.py telnet-program-edit PORT CITY DIR
        the same by Linux's telnet client in a tmux pane (tmux_client.py) started in DIR: Q
        ends the call, and telnet says "Connection closed".
    guide_calls.py bbs-edit LINE DIR CITY COMMAND...
        a BBS starts its door command COMMAND in DIR (doors.py) with the caller on LINE:
        stdio, the door's own pty, raw once the record screen is there; fd, a telnet caller
        on an inherited socket ("{fd}" in COMMAND its descriptor). The caller gives record 2
        the city CITY and quits.
    guide_calls.py bbs-ends LINE DIR COMMAND...
        the BBS starts the door command, and nobody calls: it ends on its own.
    guide_calls.py bbs-signal-hang-up LINE DIR COMMAND...
        at the record screen the BBS hangs up by SIGHUP to the process it started.
    guide_calls.py bbs-signal-misses-the-door LINE DIR COMMAND...
        the same, and once that process has ended the door still serves the caller ('.'
        shows record 2) until the caller hangs up.
    guide_calls.py bbs-call-held LINE DIR UP HANG-UP COMMAND...
        the caller reaches the record screen, makes the file UP and hangs up once the file
        HANG-UP is there.
    guide_calls.py telnet-call-held PORT UP HANG-UP
        the same for a telnet caller who dials PORT.
    guide_calls.py turned-away PORT
        a caller dials PORT and is told every node is busy, and the line closes.

The bbs- calls write the door command's exit code to DIR/exit (a signal's as its negative
number); its standard error is DIR/stderr, its screen at the exit DIR/final.dump. A call
that does not go as described ends with a traceback of what arrived, and exit code 1.
"""
import os
import sys
import time

from callers import Caller, TelnetCaller
from doors import Door
from tmux_client import TmuxClient

RECORD_1 = b"RECORD NUMBER 1 OF 12"


def edit_city(caller, city):
    """From the record screen to record 2 with its new city, then Q."""
    for send, shown in ((b".", b"RECORD NUMBER 2 OF 12"), (b"g", b"What city is this user calling from : "),
                        (city.encode() + b"\r", b"RECORD NUMBER 2 OF 12")):
        caller.send(send)
        caller.expect_exact(shown)
    caller.expect_exact(b"\x1b[13;56f")
    caller.send(b"Q")


def offered(caller):
    caller.expect_exact(RECORD_1, timeout=15)
    assert caller.offered(), "the door offered character mode"


def held(caller, up, hang_up, seconds=30):
    """At the record screen: up made, then the caller listens until hang_up is there."""
    open(up, "w").close()
    deadline = time.monotonic() + seconds
    while not os.path.exists(hang_up):
        assert time.monotonic() < deadline, "no %s within %d s" % (hang_up, seconds)
        caller.listen(0.05)
    caller.hang_up()


def telnet_edit(port, city):
    caller = TelnetCaller.dial(int(port))
    offered(caller)
    edit_city(caller, city)
    caller.until_closed()


def telnet_edit_back_at_bbs(port, city):
    caller = TelnetCaller.dial(int(port))
    offered(caller)
    edit_city(caller, city)
    caller.expect_exact(b"Back at the BBS.")
    caller.hang_up()


def telnet_program_edit(port, city, d):
    client = TmuxClient("kavro-e2e-%d-telnet" % os.getpid(), "telnet 127.0.0.1 %s" % port, d)
    try:
        client.expect_exact(RECORD_1, timeout=15)
        edit_city(client, city)
        client.expect_exact(b"Connection closed")
    finally:
        client.close()


def telnet_call_held(port, up, hang_up):
    caller = TelnetCaller.dial(int(port))
    offered(caller)
    held(caller, up, hang_up)


def turned_away(port):
    caller = Caller.dial(int(port))
    caller.expect_exact(b"Every node is busy; please call again later.\r\n")
    caller.until_closed()


class Bbs:
    """The door command started by a BBS in d, its caller on line; its exit code to d/exit."""

    def __init__(self, line, d, command):
        env = {k: v for k, v in os.environ.items() if not k.startswith("KAVRO_")}
        self.dir = d
        self.door = Door(None, d, line, env, caller_class=TelnetCaller if line == "fd" else Caller,
                         command=list(command))
        self.caller = self.door.caller

    def __enter__(self):
        return self

    def ended(self):
        code = self.door.exit_code()
        with open(os.path.join(self.dir, "exit"), "w") as f:
            f.write("%d\n" % code)

    def reached(self):
        """The caller at the record screen, a pty line raw and a telnet one in character mode."""
        if self.door.slave_path:
            self.caller.expect_exact(RECORD_1, timeout=15)
            assert self.door.is_raw(), "the door's terminal is raw"
        else:
            offered(self.caller)

    def __exit__(self, *exception):
        self.door.close()


def bbs_edit(line, d, city, *command):
    with Bbs(line, d, command) as bbs:
        bbs.reached()
        edit_city(bbs.caller, city)
        bbs.ended()


def bbs_ends(line, d, *command):
    with Bbs(line, d, command) as bbs:
        bbs.ended()


def bbs_signal_hang_up(line, d, *command):
    with Bbs(line, d, command) as bbs:
        bbs.reached()
        bbs.door.send_signal("HUP")
        bbs.ended()


def bbs_signal_misses_the_door(line, d, *command):
    with Bbs(line, d, command) as bbs:
        bbs.reached()
        bbs.door.send_signal("HUP")
        bbs.ended()
        bbs.caller.send(b".")
        bbs.caller.expect_exact(b"RECORD NUMBER 2 OF 12")
        bbs.caller.hang_up()


def bbs_call_held(line, d, up, hang_up, *command):
    with Bbs(line, d, command) as bbs:
        bbs.reached()
        held(bbs.caller, up, hang_up)
        bbs.ended()


if __name__ == "__main__":
    globals()[sys.argv[1].replace("-", "_")](*sys.argv[2:])
