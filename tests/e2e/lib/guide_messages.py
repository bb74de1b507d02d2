"""The guide's tables of messages and exit codes against the programs' code.

    guide_messages.py GUIDE SOURCE-ROOT
        In the tables of GUIDE's chapter "Messages and exit codes", a row whose first cell is `TEXT` is a message: each part of TEXT
        outside its <placeholders> must stand in one string literal of the programs' code
        (app, demo, door, editor, pc, posix, runtime, serial, tools). A row whose first cell is
        `N` is an exit code, which must be one the code can end with: an I/O error number
        of the run-time's table, a value handed to halt(), halt_with_reason() or exit(), one
        that a program's main() returns, or a signal's status that docs/reference/exit-codes.txt
        names (a shell's 128 + the signal: a program the signal ends). A row `N` | `NAME`
        must be the run-time's I/O error N with that name. Prints each row that fails;
        exit code 1 when one does.
"""
import os
import re
import sys

FOLDERS = ("app", "demo", "door", "editor", "pc", "posix", "runtime", "serial", "tools")
LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
ROW = re.compile(r"^\| `([^`]+)` \|(?: `([^`]+)` \|)?")


def code_texts(root):
    texts = []
    for folder in FOLDERS:
        for base, _, files in os.walk(os.path.join(root, folder)):
            texts += [open(os.path.join(base, f), encoding="utf-8", errors="replace").read()
                      for f in files if f.endswith((".cpp", ".h"))]
    return texts


def unescape(literal):
    return re.sub(r"\\(.)", lambda m: {"n": "\n", "r": "\r", "t": "\t"}.get(m.group(1), m.group(1)), literal)


def exit_codes(code, texts):
    """The I/O error table's numbers and names, every code handed to halt() or exit(), and
    every code a main() returns (from its start to the end of its file)."""
    # The names of the run-time's own table, not those of any other switch that returns texts.
    table = re.search(r"io_error_name\(int \w+\) \{(.*?)\n\}", code, re.S)
    io_errors = {int(n): name
                 for n, name in re.findall(r'case (\d+): return "([^"]+)";', table.group(1) if table else "")}
    codes = set(io_errors)
    mains = "\n".join(text[text.index("int main("):] for text in texts if "int main(" in text)
    for argument in re.findall(r"\b(?:halt|exit|halt_with_reason)\(\s*([\w:]+)\s*[,)]", code) + \
            re.findall(r"\breturn\s+([\w:]+)\s*;", mains):
        if argument.isdigit():
            codes.add(int(argument))
            continue
        name = argument.split("::")[-1]
        codes |= {int(v) for v in re.findall(r"\b" + re.escape(name) + r"\s*=\s*(\d+)\b", code)}
    # The run-time's own ending for memory: its code is set where the failure is caught.
    codes |= {int(v) for v in re.findall(r"constexpr int \w+ = (\d+);\s*try", code)}
    return codes, io_errors


def signal_statuses(root):
    """The codes that the exit code source gives as a signal's status."""
    with open(os.path.join(root, "docs/reference/exit-codes.txt"), encoding="utf-8") as source:
        return {int(line.split(" | ")[0]) for line in source if " | signal | " in line}


def main(guide, root):
    texts = code_texts(root)
    code = "\n".join(texts)
    literals = [unescape(text) for text in LITERAL.findall(code)]
    codes, io_errors = exit_codes(code, texts)
    codes |= signal_statuses(root)
    wrong = []
    messages = 0
    chapter = False
    for line in open(guide, encoding="utf-8"):
        if line.startswith("## "):
            chapter = line.strip() == "## Messages and exit codes"
        row = ROW.match(line) if chapter else None
        if not row:
            continue
        first, second = row.groups()
        if first.isdigit():
            number = int(first)
            if number not in codes:
                wrong.append("exit code %d: the programs never end with it" % number)
            if second is not None and io_errors.get(number) != second:
                wrong.append("exit code %d: the run-time names it %r, not %r" % (number, io_errors.get(number), second))
            continue
        messages += 1
        for part in re.split(r"<[^>]+>", first):
            part = part.strip()
            if part and not any(part in literal for literal in literals):
                wrong.append("message %r: %r is in no string of the code" % (first, part))
    if messages == 0:
        wrong.append("the guide lists no messages")
    for line in wrong:
        print(line, file=sys.stderr)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:3]))
