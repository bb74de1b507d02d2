"""The caller's screen, as a BBS terminal shows the bytes usered sent, against the sysop's.

pyte is a VT emulator; a BBS terminal differs from it in two ways that matter here, and the
screen below applies them on top of it:
- ESC[2J also homes the cursor;
- a character written in the last column moves the cursor to the start of the next row at
  once (scrolling at the bottom), not at the next character.
The bytes are code page 437, so glyphs compare with the UTF-8 text of a screen dump.
pyte also parts from a VT in one way that matters: an ESC in the middle of an escape
sequence ends that sequence there, where a VT (and a BBS terminal) drops it and starts a new
one. The chat echoes its closing ESC just before a colour change, so the feed below drops the
abandoned part before pyte sees it.

    bbs_terminal.py DIR          compares DIR/NAME.caller.bin with DIR/NAME.dump, rows 1-24,
                                 cell for cell, for every NAME listed in DIR/checkpoints
    bbs_terminal.py --self-test  checks the rules above on bytes of its own
"""
import os
import sys

import pyte

COLUMNS, ROWS = 80, 24

# PC colour numbers of the ANSI colour names; "default" is light grey on black.
PC_COLOUR = {"black": 0, "blue": 1, "green": 2, "cyan": 3, "red": 4, "magenta": 5, "brown": 6,
             "white": 7}
BLINK_ON, BLINK_OFF = 5, 25
# pyte keeps no blink flag; a BBS terminal has no strike-through, so that flag carries it.
STRIKE_ON, STRIKE_OFF = 9, 29


class BbsScreen(pyte.Screen):
    def erase_in_display(self, how=0, *args, **kwargs):
        super().erase_in_display(how, *args, **kwargs)
        if how == 2:
            self.cursor_position()

    def draw(self, data):
        for char in data:
            super().draw(char)
            if self.cursor.x >= self.columns:
                self.carriage_return()
                self.index()

    def select_graphic_rendition(self, *attrs):
        mapped = []
        for a in attrs:
            if a in (STRIKE_ON, STRIKE_OFF):
                raise ValueError("SGR %d: not a BBS terminal attribute" % a)
            mapped.append({BLINK_ON: STRIKE_ON, BLINK_OFF: STRIKE_OFF}.get(a, a))
        super().select_graphic_rendition(*mapped)


ESC = "\x1b"


def restart_on_escape(text):
    """The text without the escape sequences that a later ESC abandoned."""
    out = []
    start = None  # where the unfinished sequence begins in out
    state = None  # None, "esc", "esc+1" (one more byte to come), "csi"
    for ch in text:
        if ch == ESC:
            if state is not None:
                del out[start:]
            start, state = len(out), "esc"
        elif state == "esc":
            state = "csi" if ch == "[" else "esc+1" if ch in "#%()" else None
        elif state == "esc+1":
            state = None
        elif state == "csi" and "\x40" <= ch <= "\x7e":
            state = None
        out.append(ch)
    return "".join(out)


def caller_screen(data, encoding="cp437"):
    """The screen of a terminal that got these bytes: PC bytes, or UTF-8 for a caller whose
    line sends the glyphs as UTF-8."""
    screen = BbsScreen(COLUMNS, ROWS)
    pyte.Stream(screen).feed(restart_on_escape(data.decode(encoding)))
    return screen


def pc_attribute(char):
    """The PC attribute byte a cell shows: blink bit 7, background 4-6, foreground 0-3."""
    fg = 7 if char.fg == "default" else PC_COLOUR[char.fg]
    bg = 0 if char.bg == "default" else PC_COLOUR[char.bg]
    if char.reverse:
        fg, bg = bg, fg
    if char.bold:
        fg |= 8
    return (0x80 if char.strikethrough else 0) | bg << 4 | fg


def load_dump(path):
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    text = lines[:25]
    attrs = [[int(row[i:i + 2], 16) for i in range(0, 2 * COLUMNS, 2)] for row in lines[25:50]]
    col, row = (int(v) for v in lines[50].split()[1:3])
    return text, attrs, (col, row)


def cells(text_row, attr_row):
    return list(zip(text_row, attr_row))


def show(cell_list):
    return "".join(c for c, _ in cell_list) + "\n" + " ".join("%02X" % a for _, a in cell_list)


def screen_cells(screen):
    """Rows 1-24 of a caller's screen as (character, PC attribute) cells, and its cursor."""
    rows = [[(screen.buffer[row][x].data or " ", pc_attribute(screen.buffer[row][x])) for x in range(COLUMNS)]
            for row in range(ROWS)]
    return rows, (screen.cursor.x + 1, screen.cursor.y + 1)


def compare(screen, dump):
    """Differences between the caller's screen and the dump, as lines to print."""
    return compare_cells(*screen_cells(screen), dump)


def compare_cells(rows, caller_cursor, dump):
    """Differences between the caller's cells and cursor (1-based) and the dump."""
    text, attrs, cursor = dump
    problems = []
    for row in range(ROWS):
        caller = rows[row]
        sysop = cells(text[row], attrs[row])
        if len(text[row]) != COLUMNS:
            problems.append("row %d of the dump holds %d characters" % (row + 1, len(text[row])))
            continue
        if caller == sysop:
            continue
        col = next(i for i in range(COLUMNS) if caller[i] != sysop[i])
        problems.append(
            "row %d differs from column %d: caller %r %02X, sysop %r %02X\n"
            "  caller: %s\n  sysop:  %s" % (
                row + 1, col + 1, caller[col][0], caller[col][1], sysop[col][0], sysop[col][1],
                show(caller).replace("\n", "\n          "), show(sysop).replace("\n", "\n          ")))
    if caller_cursor != cursor:
        problems.append("cursor: caller at column %d row %d, sysop at column %d row %d"
                        % (caller_cursor + cursor))
    return problems


def self_test():
    """The checker's own rules on small screens of known content; the failures, as text."""
    failures = []

    def expect(what, got, wanted):
        if got != wanted:
            failures.append("%s: got %r, wanted %r" % (what, got, wanted))

    s = caller_screen(b"\x1b[5;10Hx\x1b[2Jy")
    expect("ESC[2J homes the cursor", (s.buffer[0][0].data, s.cursor.x, s.cursor.y), ("y", 1, 0))
    s = caller_screen(b"\x1b[3;1H" + b"-" * 80)
    expect("column 80 moves to the next row at once", (s.cursor.x, s.cursor.y), (0, 3))
    s = caller_screen(b"\x1b[24;80H#")
    expect("column 80 of the bottom row scrolls", (s.buffer[22][79].data, s.cursor.x, s.cursor.y), ("#", 0, 23))
    s = caller_screen(b"\x1b[36mA\x1b\x1b[0mB")
    expect("a second ESC starts over", s.buffer[0][1].data + str(pc_attribute(s.buffer[0][1])), "B7")
    s = caller_screen(b"\xc9\xcd\xaf\xb3")
    expect("code page 437 glyphs", "".join(s.buffer[0][x].data for x in range(4)), "\u2554\u2550\u00bb\u2502")
    for seq, attr in ((b"", 0x07), (b"\x1b[1;33m", 0x0E), (b"\x1b[0;36;44m", 0x13),
                      (b"\x1b[5;31m", 0x84), (b"\x1b[0;1;5;37;41m", 0xCF), (b"\x1b[30;46m", 0x30)):
        expect("attribute after %r" % seq, pc_attribute(caller_screen(seq + b"x").buffer[0][0]), attr)
    return failures


def main():
    if sys.argv[1:] == ["--self-test"]:
        failures = self_test()
        for f in failures:
            print("FAIL: " + f)
        print("self-test: %s" % ("failed" if failures else "the checker's rules hold"))
        sys.exit(1 if failures else 0)
    directory = sys.argv[1]
    with open(os.path.join(directory, "checkpoints")) as f:
        names = f.read().split()
    if not names:
        sys.exit("no check points in " + directory)
    failed = 0
    for name in names:
        with open(os.path.join(directory, name + ".caller.bin"), "rb") as f:
            screen = caller_screen(f.read())
        problems = compare(screen, load_dump(os.path.join(directory, name + ".dump")))
        if problems:
            failed += 1
            print("FAIL: %s: the caller's screen differs from the sysop's" % name)
            for p in problems:
                print("  " + p)
        else:
            print("ok: %s: the caller's screen equals the sysop's, rows 1-%d" % (name, ROWS))
    print("mirror: %d of %d check points match" % (len(names) - failed, len(names)))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
