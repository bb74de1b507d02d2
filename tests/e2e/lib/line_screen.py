"""The caller's screen at a hang-up against the sysop's screen dump written at the door's exit.

- hung_up_problems: what the caller's terminal got (PC bytes or UTF-8) on a BBS terminal
  (bbs_terminal.py) equals rows 1-24 of the dump cell for cell, except for what the sysop
  alone sees after the hang-up: the door writes an empty line and "Carrier Dropped,
  returning to BBS." on its own screen from the caller's cursor, which ends at the start of
  the second row below. Those 34 cells must hold the message (in whatever colour the local
  screen had); the cursor must stand where it leaves it.
- placed_problems: the pane of a real client (telnet, picocom; tmux_screen.py's cells) at
  the hang-up. Every text the door put in place with a cursor move since the screen file's
  last clear (the record number, the field values) shows in the pane with the dump's
  characters and colours, and the pane's cursor is the caller's cursor of the first check.
- whole_problems, and on the command line

      line_screen.py whole PANE BYTES DUMP [utf8]

  (PANE `tmux capture-pane -e -p` with a last line "cursor COL ROW"): for a line that sends
  ESC[H after ESC[2J (unless noclearhome), rows 1-24 of the pane show the text of rows 1-24
  of the dump, but for the carrier message the sysop alone sees (there the pane shows what
  the caller's screen of the first check has), and the pane's cursor is the caller's. Text
  only: tmux carries colours from one captured line to the next, which tmux_screen.py does
  not follow; the placed check compares colours.

Such a client passes the door's bytes to a terminal of the xterm family, which parts from a
BBS terminal where the screen file relies on it: its ESC[2J leaves the cursor where it
stood, so the screen file's frame and labels, which follow the clear without a cursor move,
are drawn from the command prompt's row downwards and scroll, where a BBS terminal draws
them from the top. What the door places with cursor moves lands where it belongs on both;
the first check sees the whole screen as a BBS terminal shows the same bytes. Row 25 is the
terminal's own on either: the door draws its status line on the sysop's screen only.
"""
import re
import sys

import bbs_terminal
import tmux_screen

CARRIER_LOST = "Carrier Dropped, returning to BBS."
CSI = re.compile(r"\x1b\[([0-9;]*)([@-~])")


def encoding_of(argv):
    return "utf-8" if argv[-1:] == ["utf8"] else "cp437"


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def caller_cells(data, encoding):
    return bbs_terminal.screen_cells(bbs_terminal.caller_screen(data, encoding))


def with_carrier_message(rows, cursor, dump):
    """The caller's cells with the sysop's message laid over them as the dump must show it,
    and the cursor it leaves; or a problem to report."""
    col, row = cursor
    if row + 2 > bbs_terminal.ROWS:
        return None, None, "the caller's cursor (row %d) leaves no room for the message unscrolled" % row
    attrs = dump[1]
    rows = [list(r) for r in rows]
    message_row = row  # 0-based index of the row under the cursor
    for x, char in enumerate(CARRIER_LOST):
        rows[message_row][x] = (char, attrs[message_row][x])
    return rows, (1, row + 2), None


def hung_up_problems(data, dump, encoding):
    """How the caller's screen from `data` differs from the sysop's `dump` (bbs_terminal's
    load_dump) less the carrier message, as lines to print; and the caller's cursor."""
    try:
        rows, cursor = caller_cells(data, encoding)
    except UnicodeDecodeError as e:
        return ["what the caller got is not UTF-8: %s" % e], None
    expected, expected_cursor, problem = with_carrier_message(rows, cursor, dump)
    return ([problem] if problem else bbs_terminal.compare_cells(expected, expected_cursor, dump)), cursor


def placed_runs(text):
    """[(col, row, count)] of the texts placed by cursor moves after the last ESC[2J."""
    text = text[text.rfind("\x1b[2J") + 4:]
    runs = []
    current = None
    at = 0
    while at < len(text):
        m = CSI.match(text, at)
        if m:
            params, final = m.group(1), m.group(2)
            if final in "fH":
                row, _, col = params.partition(";")
                current = [int(col or 1), int(row or 1), 0]
                runs.append(current)
            elif final != "m":
                current = None
            at = m.end()
            continue
        if text[at] < " " or text[at] == "\x7f":
            current = None
        elif current is not None:
            current[2] += 1
        at += 1
    return runs


def load_pane(path):
    """The cells of a pane capture and its cursor."""
    with open(path, encoding="utf-8", errors="replace") as f:
        lines = f.read().split("\n")
    cursor_line = next(line for line in reversed(lines) if line.startswith("cursor "))
    pane_cursor = tuple(int(v) for v in cursor_line.split()[1:3])
    with open(path + ".cells", "w", encoding="utf-8") as f:
        f.write("\n".join(line for line in lines if not line.startswith("cursor ")))
    return tmux_screen.parse(path + ".cells"), pane_cursor


def placed_problems(pane, pane_cursor, data, dump, encoding):
    """How the pane (tmux_screen cells) and its cursor differ from where the door placed
    text in `data`, as the dump shows it; and how many cells were compared."""
    text, attrs, _ = dump
    problems = []
    checked = 0
    for col, row, count in placed_runs(data.decode(encoding)):
        for x in range(col, col + count):
            char, fg, bg = tmux_screen.cell(pane, x, row)
            attr = attrs[row - 1][x - 1]
            wanted = (text[row - 1][x - 1], attr & 15, attr >> 4 & 7)
            if (char, fg, bg) != wanted:
                problems.append("column %d row %d: the pane shows %r in %d on %d, the dump %r in %d on %d"
                                % ((x, row, char, fg, bg) + wanted))
            checked += 1
    _, caller_cursor = caller_cells(data, encoding)
    if pane_cursor != caller_cursor:
        problems.append("the pane's cursor is at %r, the caller's at %r" % (pane_cursor, caller_cursor))
    if checked == 0:
        problems.append("the door placed no text after its last clear")
    return problems, checked


def whole_problems(pane, pane_cursor, data, dump, encoding):
    """How rows 1-24 of the pane and its cursor differ from the dump's text, but for the
    carrier message the sysop alone sees (there the caller's screen counts)."""
    rows, caller_cursor = caller_cells(data, encoding)
    text = dump[0]
    message_row = caller_cursor[1] + 1  # the row below the caller's cursor
    problems = []
    for row in range(1, bbs_terminal.ROWS + 1):
        for x in range(1, bbs_terminal.COLUMNS + 1):
            char = tmux_screen.cell(pane, x, row)[0]
            sysop_only = row == message_row and x <= len(CARRIER_LOST)
            wanted = rows[row - 1][x - 1][0] if sysop_only else text[row - 1][x - 1]
            if char != wanted:
                problems.append("column %d row %d: the pane shows %r, the %s %r"
                                % (x, row, char, "caller's screen" if sysop_only else "dump", wanted))
    if pane_cursor != caller_cursor:
        problems.append("the pane's cursor is at %r, the caller's at %r" % (pane_cursor, caller_cursor))
    return problems


def whole(argv):
    pane, pane_cursor = load_pane(argv[2])
    problems = whole_problems(pane, pane_cursor, read_bytes(argv[3]), bbs_terminal.load_dump(argv[4]),
                              encoding_of(argv))
    for p in problems[:20]:
        print("  " + p)
    if problems:
        print("FAIL: the client's pane is not the sysop's screen on rows 1-%d (%d problems)"
              % (bbs_terminal.ROWS, len(problems)))
        return 1
    print("ok: rows 1-%d of the pane are the dump's text but for the sysop's carrier message; cursor %r"
          % (bbs_terminal.ROWS, pane_cursor))
    return 0


def main(argv):
    if len(argv) >= 5 and argv[1] == "whole":
        return whole(argv)
    sys.exit(__doc__)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
