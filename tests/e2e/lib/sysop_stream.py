"""Whether the sysop's terminal showed some lines at one moment, from everything the door's
console wrote to it (for TERM=xterm-256color).

The stream is fed to a terminal emulator a little at a time: some state of the screen must
hold every text (each on a row of its own, anywhere on it). A screen that is drawn and
replaced within one moment still passes through such a state, as it did on the sysop's
terminal.
"""
import pyte

STEP = 16  # bytes fed between two looks


def showed_at_once(data, wanted):
    """None when some state of the screen fed `data` (text) held every text of `wanted`;
    otherwise the rows of the last screen that held the first of them (or [])."""
    screen = pyte.Screen(80, 25)
    stream = pyte.Stream(screen)
    closest = []
    for at in range(0, len(data), STEP):
        stream.feed(data[at:at + STEP])
        rows = screen.display
        if all(any(w in row for row in rows) for w in wanted):
            return None
        if any(wanted[0] in row for row in rows):
            closest = list(rows)
    return closest
