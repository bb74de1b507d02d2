"""Text from outside in a failure line, as a hostile local user or BBS would give it: a
newline and a forged line after it, an operating system command (ESC ] 52, which asks the
terminal to set the clipboard, ended by BEL), a raw CSI byte 0x9B, VT and FF, then 10 KiB.
From every source (the KAVRO_ settings, a /P path, a control file line, the command lines of
maint and convert, the paths of the host's own lines), standard error and the KAVRO_LOG file
get exactly one line per failure, with no byte below 32 but its newline and none from 127
to 159, the long value cut with a mark."""
import os
import subprocess

import pytest

FORGED = b"x\n2031-01-01 00:00:00 node 9 usered: FORGED\x1b]52;c;QQ==\x07\x9b\x0b\x0c"
PAYLOAD = FORGED + b"A" * 10240
# For a path: no "/", and one component short enough to be one.
IN_A_PATH = FORGED.replace(b"/", b"-")


def environment(clean_env, **settings):
    env = {k.encode(): v.encode() for k, v in clean_env.items()}
    env.update({b"KAVRO_CONSOLE": b"none"})
    env.update({k.encode(): v for k, v in settings.items()})
    return env


# Each source: the program and its arguments, the settings (bytes), whether its line is a
# failure line (and so on the log too), whether the value is the long one and reaches the
# line whole (and so is cut there), and the lines on standard error.
SOURCES = {
    "KAVRO_VIDEO": ("usered", [], {"KAVRO_VIDEO": PAYLOAD}, True, True, 1),
    "KAVRO_LOCK_WAIT": ("maint", [], {"KAVRO_LOCK_WAIT": PAYLOAD}, True, True, 1),
    "KAVRO_COM1": ("usered", [], {"KAVRO_COM1": PAYLOAD}, True, True, 1),
    "KAVRO_COM1-option": ("usered", [], {"KAVRO_COM1": b"stdio," + PAYLOAD}, True, True, 1),
    "KAVRO_CONSOLE": ("usered", [], {"KAVRO_CONSOLE": PAYLOAD}, True, True, 1),
    "KAVRO_CONSOLE_TERM": ("usered", [], {"KAVRO_CONSOLE_TERM": PAYLOAD}, True, True, 1),
    "KAVRO_CONSOLE-link": ("usered", [], {"KAVRO_CONSOLE": b"pty:{work}/missing/" + IN_A_PATH}, True, False, 1),
    "KAVRO_DRIVE_C": ("convert", [], {"KAVRO_DRIVE_C": PAYLOAD}, True, True, 1),
    "KAVRO_KEYBOARD": ("usered", [], {"KAVRO_KEYBOARD": b"{work}/missing/" + IN_A_PATH}, True, False, 1),
    # A bad setting's line, then the log's own.
    "KAVRO_LOG-path": ("usered", [], {"KAVRO_VIDEO": b"x", "KAVRO_LOG": b"{work}/missing/" + IN_A_PATH}, False,
                       False, 2),
    "drop-path": ("usered", [b"/P{work}/" + IN_A_PATH], {}, True, False, 1),
    "control-file": ("usered", [], {}, True, False, 1),
    # The run-time keeps 255 characters of an argument.
    "maint-arguments": ("maint", [PAYLOAD], {}, False, False, 1),
    "convert-arguments": ("convert", [PAYLOAD], {}, False, True, 1),
}


def steering(line):
    """The bytes of a line that a terminal would obey."""
    return [b for b in line if b < 32 or 127 <= b < 160]


@pytest.mark.parametrize("source", SOURCES)
def test_each_failure_is_one_line_that_steers_no_terminal(source, work, bin_dir, clean_env):
    program, arguments, settings, on_the_log, cut, lines = SOURCES[source]
    game = os.path.join(work, "game")
    os.mkdir(game)
    subprocess.run([os.path.join(bin_dir, "make_demo_data"), game], check=True, stdout=subprocess.DEVNULL)
    if source == "control-file":
        with open(os.path.join(game, "kavro.cfg"), "ab") as f:
            f.write(b"BBSTYPE " + IN_A_PATH.replace(b"\n", b" ") + b"\r\n")
    if source == "drop-path":
        with open(os.path.join(game, "kavro.cfg"), "ab") as f:
            f.write(b"BBSTYPE DOORSYS\r\n")
    log = os.path.join(work, "failures.log")
    settings = {k: v.replace(b"{work}", work.encode()) for k, v in settings.items()}
    settings.setdefault("KAVRO_LOG", log.encode())
    done = subprocess.run([os.path.join(bin_dir, program)] + [a.replace(b"{work}", work.encode()) for a in arguments],
                          cwd=game, env=environment(clean_env, **settings), stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=20)
    said = done.stderr
    assert said.endswith(b"\n") and said.count(b"\n") == lines, said
    assert steering(said.replace(b"\n", b"")) == [], said
    assert b"FORGED" in said and b"\\e]52;c;QQ==\\a" in said, said
    if cut:
        assert b"...(" in said and b" bytes)" in said and len(said) < 2000, said
    if on_the_log:
        with open(log, "rb") as f:
            assert f.read() == said, "the log has the same one line"
    else:
        assert not os.path.exists(log)
