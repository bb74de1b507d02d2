"""Whether a door is up, as the sysop sees it: the bottom row of its screen is the status
row, the caller's name at its left, the door's title with its node after it, and the time
left at its right where the terminal is wide enough to show it. The one test of it for the
scripts and the test modules alike.

    status_row.py PANE ROW [NODE]
        exit code 0 when row ROW of PANE (`tmux capture-pane -e -p` output) is such a row,
        of node NODE if given; otherwise 1, with the row on standard error.
"""
import re
import sys

TITLE = "Another Morvik 7.0 Door Game - Node "
STATUS_ROW = re.compile(r"^(?P<name>\S.*?) +" + re.escape(TITLE) + r"(?P<node>\d+)(?: +(?P<left>\d+:\d\d))? *$")


def parse(text):
    """The status row's fields (name, node, left: None when cut off), or None."""
    m = STATUS_ROW.match(text)
    return m.groupdict() if m else None


def is_up(text, node=None):
    fields = parse(text)
    return fields is not None and (node is None or fields["node"] == str(node))


def main(argv):
    import tmux_screen
    rows = tmux_screen.parse(argv[1])
    row = int(argv[2])
    text = "".join(tmux_screen.cell(rows, col, row)[0] for col in range(1, 81))
    if is_up(text, argv[3] if len(argv) > 3 else None):
        return 0
    print("  row %d shows: %s" % (row, text.rstrip()), file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
