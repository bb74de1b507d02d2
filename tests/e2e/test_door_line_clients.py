"""Real terminal programs as the door's caller, each in a tmux pane of its own: telnet on a
TCP line that speaks telnet, and picocom, a serial terminal program, on a new pty whose
slave the line links at a path (pty:LINK). Each is told to send PC bytes and not to home the
cursor after a clear (cp437,noclearhome), UTF-8 without the home (utf8,noclearhome), UTF-8
(utf8), and nothing, where the line asks the pane's terminal and finds UTF-8. The caller
steps to record 2, types its city with a slip that Backspace puts right (tmux's Backspace
key sends DEL, which every line takes for Backspace by default), and hangs up: telnet at its
own prompt (Ctrl-], quit), picocom by its exit keys (Ctrl-A Ctrl-Q), which close the slave.

What the caller's screen is checked against: the sysop's screen dump, written at the exit.
- What the program wrote to its terminal, on a BBS terminal, equals rows 1-24 of the dump
  cell for cell, text and colours, apart from the carrier message the sysop alone sees
  (line_screen.py; as UTF-8 for a UTF-8 caller).
- The pane itself is an xterm-family terminal: its ESC[2J does not home the cursor, so the
  screen file's frame and labels land lower down and scroll; what the door places with
  cursor moves (the record number, every field value, the command cursor) shows there with
  the dump's characters and colours. Row 25 is the pane's own. The pane is a UTF-8 terminal:
  with PC bytes it cannot show the frame's box glyphs; with utf8 it shows them. Blinking is
  not compared.
- Unless noclearhome says otherwise the pane homes after each clear as a BBS terminal does:
  rows 1-24 of the pane show the dump's text.
"""
import os

import pytest

import line_screen
from door_dirs import city_of_record, records_of
from doors import Door
from tmux_client import TmuxClient

OPTIONS = ["cp437,noclearhome", "utf8,noclearhome", "utf8", ""]
# client: the line, its options before the test's, the program, the keys that hang up
CLIENTS = {
    "telnet": ("tcp", "telnet", "telnet 127.0.0.1 {port}", ["C-]", b"telnet> ", "quit", "Enter"]),
    "picocom": ("pty", "", "picocom -q --nolock '{dir}/com1'", ["C-a", "C-q"]),
}


@pytest.mark.parametrize("options", OPTIONS, ids=lambda o: o or "no-options")
@pytest.mark.parametrize("client", list(CLIENTS))
def test_the_caller_edits_the_city_and_hangs_up(client, options, door_dir, usered, clean_env, started):
    line, own_options, command, hang_up_keys = CLIENTS[client]
    encoding = "cp437" if "cp437" in options else "utf-8"
    d = door_dir("door")
    door = Door(usered, d, line, dict(clean_env, KAVRO_CONSOLE="none"), ",".join(o for o in (own_options, options) if o))
    started.append(door)
    if line == "tcp":
        door.wait_listening()
    else:
        door.wait_linked()
    caller = TmuxClient("kavro-e2e-%d-%s" % (os.getpid(), client), command.format(port=door.port, dir=d), d)
    started.append(caller)
    caller.expect_exact(b"RECORD NUMBER 1 OF 12", timeout=15)
    for send, shown in ((b".", b"RECORD NUMBER 2 OF 12"), (b"g", b"What city is this user calling from : "),
                        (b"Fargq", b"Fargq"), (b"\x7f", b"\b \b"), (b"o\r", b"RECORD NUMBER 2 OF 12")):
        caller.send(send)
        caller.expect_exact(shown)
    caller.expect_exact(b"\x1b[13;56f")  # the record drawn again, to its last cursor move
    written = caller.written()
    pane, pane_cursor = caller.pane_once_at(line_screen.caller_cells(written, encoding)[1])
    for key in hang_up_keys:
        if isinstance(key, bytes):
            caller.expect_exact(key)  # the program's own prompt
        else:
            caller.keys(key)
    assert door.exit_code() == 0
    dump = door.dump()
    problems, _ = line_screen.hung_up_problems(written, dump, encoding)
    assert not problems, "the caller's screen is the sysop's, cell for cell:\n" + "\n".join(problems)
    problems, _ = line_screen.placed_problems(pane, pane_cursor, written, dump, encoding)
    assert not problems, "the pane shows the record as the sysop's screen does:\n" + "\n".join(problems[:20])
    if "noclearhome" not in options:
        problems = line_screen.whole_problems(pane, pane_cursor, written, dump, encoding)
        assert not problems, "the pane is the sysop's screen on rows 1-24:\n" + "\n".join(problems[:20])
    assert city_of_record(d, 2) == "Fargo"
    assert records_of(d) == 12
    if line == "pty":
        assert not os.path.lexists(os.path.join(d, "com1")), "the link is gone at the exit"
