"""Reads a screen dump: 25 text lines, 25 lines of 80 two-digit hex attributes, cursor."""
import sys


def load(path):
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    return lines[:25], lines[25:50], lines[50]


def main():
    path, what = sys.argv[1], sys.argv[2]
    text, attrs, cursor = load(path)
    if what == "text":
        col, row, length = (int(v) for v in sys.argv[3:6])
        print(text[row - 1][col - 1:col - 1 + length])
    elif what == "row":
        print(text[int(sys.argv[3]) - 1])
    elif what == "rows":
        print("\n".join(text))
    elif what == "attr":
        col, row = int(sys.argv[3]), int(sys.argv[4])
        print(attrs[row - 1][(col - 1) * 2:(col - 1) * 2 + 2])
    elif what == "cursor":
        print(cursor)
    else:
        sys.exit("unknown query " + what)


if __name__ == "__main__":
    main()
