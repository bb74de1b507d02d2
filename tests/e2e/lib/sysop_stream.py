"""Whether the sysop's terminal showed some lines at one moment, from everything the door's
console wrote to it (tmux pipe-pane output of a pane whose TERM is xterm-256color).

    sysop_stream.py RAW TEXT...

The stream is fed to a terminal emulator a little at a time; exit code 0 once some state of
the screen holds every TEXT (each on a row of its own, anywhere on it), 1 otherwise, with
the rows of the last screen that held the first TEXT. A screen that is drawn and replaced
within one moment still passes through such a state, as it did on the sysop's terminal.
"""
import sys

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


def main(argv):
    raw, wanted = argv[1], argv[2:]
    with open(raw, "rb") as f:
        data = f.read().decode("utf-8", errors="replace")
    closest = showed_at_once(data, wanted)
    if closest is None:
        return 0
    print("the sysop's screen never showed all of %r at once" % (wanted,), file=sys.stderr)
    if closest:
        print("last screen with the first of them:\n  " + "\n  ".join(r.rstrip() for r in closest),
              file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
