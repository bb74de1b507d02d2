"""usered as a native door of a Linux BBS that hands its caller over in DOOR32.SYS: the BBS
(door32_bbs.py) accepts a telnet caller, writes the socket's descriptor into the drop file
and starts the door with nothing but its drop path and that descriptor inherited, no
KAVRO_COM1. The caller edits the city of record 2 and quits; the door ends with exit code
0, and the BBS goes on with the call on the socket it handed down. A handle that is no
connection, or no descriptor's number, refuses the start with one line and exit code 2,
users.dat untouched.
"""
import os
import re
import resource
import socket
import subprocess
import sys

import pytest

import bbs_terminal
from callers import TelnetCaller
from conftest import FIXTURES
from door_dirs import city_of_record, free_port, records_of

LIB = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib")


@pytest.fixture
def game(work, bin_dir):
    """The demo's game directory for DOOR32.SYS, its node directory Node3."""
    g = os.path.join(work, "game")
    os.makedirs(os.path.join(g, "Node3"))
    subprocess.run([os.path.join(bin_dir, "make_demo_data"), g], check=True, stdout=subprocess.DEVNULL)
    cfg = os.path.join(g, "kavro.cfg")
    with open(cfg, "rb") as f:
        text = f.read().replace(b"BBSTYPE LOCAL", b"BBSTYPE DOOR32")
    with open(cfg, "wb") as f:
        f.write(text)
    return g


def read(path):
    with open(path) as f:
        return f.read()


def test_the_bbs_hands_its_telnet_caller_over_and_gets_the_call_back(game, bin_dir, clean_env, started):
    port = free_port()
    bbs = subprocess.Popen([sys.executable, os.path.join(LIB, "door32_bbs.py"), str(port), bin_dir, game,
                            os.path.join(game, "Node3")], env=clean_env)
    started.append(bbs)
    caller = TelnetCaller.dial(port)
    started.append(caller)
    caller.expect_exact(b"RECORD NUMBER 1 OF 12", timeout=15)
    assert caller.offered(), "the door offered character mode"
    for send, shown in ((b".", b"RECORD NUMBER 2 OF 12"), (b"g", b"What city is this user calling from : "),
                        (b"Fargo\r", b"RECORD NUMBER 2 OF 12")):
        caller.send(send)
        caller.expect_exact(shown)
    caller.expect_exact(b"\x1b[13;56f")
    caller.send(b"Q")
    caller.expect_exact(b"Back at the BBS.")
    caller.hang_up()
    assert bbs.wait(15) == 0, "the BBS saw the caller hang up after its own line"
    assert read(os.path.join(game, "exit")) == "0\n", "the door ended with exit code 0"
    assert read(os.path.join(game, "stderr")) == "", "nothing on the door's standard error"
    assert read(os.path.join(game, "after")) == "blocking\n", "the socket is back with the BBS as it handed it over"
    assert city_of_record(game, 2) == "Fargo"
    assert records_of(game) == 12
    rows = bbs_terminal.load_dump(os.path.join(game, "final.dump"))[0]
    assert rows[24].startswith("MARTA QUELLING "), "the drop file's caller is on the status row"


# A handle the BBS never opened, one that is a plain file (the sysop's notes, open in the
# door), one beyond the descriptors the door may have, and lines that are no descriptor's
# decimal number (4294967303 would wrap round to 7, abc and an empty line would be read as
# 0): no start, one line, code 2, and nothing served on descriptor 7, a connection the door
# has too.
NO_NUMBER = r"no descriptor's number \(line 2 of DOOR32\.SYS is a decimal number from 0 up\)"


HANDLES = {
    "unopened": (b"250", r"descriptor 250 is not open"),
    "plain-file": (None, r"descriptor {notes} is not a socket or a terminal"),
    "beyond-the-limit": (b"99999", r"descriptor 99999 is outside those this process may have \(0 to 1023\)"),
    "wrapping-round-to-7": (b"4294967303", NO_NUMBER),
    "negative": (b"-1", NO_NUMBER),
    "letters": (b"abc", NO_NUMBER),
    "empty": (b"", NO_NUMBER),
}


@pytest.mark.parametrize("kind", HANDLES)
def test_a_handle_that_is_no_connection_refuses_the_start(kind, game, bin_dir, work, clean_env):
    line, reason = HANDLES[kind]
    node = os.path.join(game, "Node3")
    notes = os.open(os.path.join(work, "notes"), os.O_RDWR | os.O_CREAT)
    seven, peer = socket.socketpair()
    with open(os.path.join(FIXTURES, "dropfiles", "door32.sys.telnet"), "rb") as f:
        lines = f.read().split(b"\n")
    lines[1] = b"%d" % notes if line is None else line
    with open(os.path.join(node, "door32.sys"), "wb") as f:
        f.write(b"\n".join(lines))
    with open(os.path.join(game, "users.dat"), "rb") as f:
        before = f.read()
    env = dict(clean_env, KAVRO_CONSOLE="none", KAVRO_SCREEN_DUMP=os.path.join(game, "final.dump"))
    # The door on its own descriptor limit, with the socket as descriptor 7 as well.
    done = subprocess.run(["bash", "-c", 'exec "$0" "$1" 7<&%d' % seven.fileno(), os.path.join(bin_dir, "usered"),
                           "/P" + node], cwd=game, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=20, pass_fds=(notes, seven.fileno()),
                          preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (1024, 1024)))
    os.close(notes)
    seven.close()
    assert done.returncode == 2
    said = done.stderr.decode().splitlines()
    assert len(said) == 1, said
    assert re.fullmatch(r"\d{4}-\d\d-\d\d [0-9:]{8} node 3 usered: the drop file's COM1 handle: %s; "
                        r".+ KAVRO_COM1" % reason.format(notes=notes), said[0]), said[0]
    peer.settimeout(5)
    assert peer.recv(4096) == b"", "nothing went out on descriptor 7: only its end follows"
    peer.close()
    rows = bbs_terminal.load_dump(os.path.join(game, "final.dump"))[0]
    assert rows[0].rstrip() == 'Opening "DOOR32.SYS".' and rows[1].strip() == "", \
        "the sysop's screen got as far as the drop file"
    with open(os.path.join(game, "users.dat"), "rb") as f:
        assert f.read() == before
