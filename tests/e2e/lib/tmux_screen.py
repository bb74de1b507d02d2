"""Turns `tmux capture-pane -e -p` output into cells of (character, PC foreground, PC
background), so that a test can ask what colour a person sees where.

    tmux_screen.py FILE text COL ROW LEN   -> the characters
    tmux_screen.py FILE rows FIRST LAST LEN -> the first LEN characters of each of those rows
    tmux_screen.py FILE colors COL ROW     -> "FG BG" as PC colour numbers (0-15, 0-7)
"""
import re
import sys

# ANSI palette index -> PC colour number
PC = [0, 4, 2, 6, 1, 5, 3, 7]
SGR = re.compile(r"\x1b\[([0-9;]*)m")


def parse(path):
    rows = []
    with open(path, encoding="utf-8") as f:
        for line in f.read().split("\n"):
            fg, bg, bold = 7, 0, False
            cells = []
            pos = 0
            while pos < len(line):
                m = SGR.match(line, pos)
                if m:
                    params = [int(p) if p else 0 for p in m.group(1).split(";")]
                    i = 0
                    while i < len(params):
                        p = params[i]
                        if p == 0:
                            fg, bg, bold = 7, 0, False
                        elif p == 1:
                            bold = True
                        elif p == 22:
                            bold = False
                        elif 30 <= p <= 37:
                            fg = PC[p - 30]
                        elif p == 39:
                            fg = 7
                        elif 40 <= p <= 47:
                            bg = PC[p - 40]
                        elif p == 49:
                            bg = 0
                        elif 90 <= p <= 97:
                            fg = PC[p - 90] + 8
                        elif 100 <= p <= 107:
                            bg = PC[p - 100]
                        elif p in (38, 48) and i + 2 < len(params) and params[i + 1] == 5:
                            n = params[i + 2]
                            color = PC[n] if n < 8 else PC[n - 8] + 8 if n < 16 else 7
                            if p == 38:
                                fg = color
                            else:
                                bg = color % 8
                            i += 2
                        i += 1
                    pos = m.end()
                    continue
                shown_fg = fg + 8 if bold and fg < 8 else fg
                cells.append((line[pos], shown_fg, bg))
                pos += 1
            rows.append(cells)
    return rows


def cell(rows, col, row):
    cells = rows[row - 1] if row - 1 < len(rows) else []
    return cells[col - 1] if col - 1 < len(cells) else (" ", 7, 0)


def main():
    rows = parse(sys.argv[1])
    what = sys.argv[2]
    col, row = int(sys.argv[3]), int(sys.argv[4])
    if what == "rows":
        for r in range(col, row + 1):
            print("".join(cell(rows, x, r)[0] for x in range(1, int(sys.argv[5]) + 1)))
    elif what == "text":
        print("".join(cell(rows, col + i, row)[0] for i in range(int(sys.argv[5]))))
    elif what == "colors":
        _, fg, bg = cell(rows, col, row)
        print(fg, bg)
    else:
        sys.exit("unknown query " + what)


if __name__ == "__main__":
    main()
