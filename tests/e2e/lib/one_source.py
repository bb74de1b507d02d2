"""The KAVRO_ settings and the exit codes, written once in docs/reference/, against the
programs' code and every document that lists them.

    one_source.py SOURCE-ROOT [NAME=PATH...]
        Checks, and prints each disagreement on standard error (exit code 1 when there is one):
        - the settings of docs/reference/settings.txt are exactly those the Linux start's code
          names; README's "Host configuration" table, the guide and kavro-usered(1) name
          exactly these (the other manual pages none but these), and the guide's settings
          table has the source's rows word for word;
        - the exit codes of docs/reference/exit-codes.txt are every code the programs' code
          can end with (guide_messages.py's reading of the code) and only those; the guide's
          "Exit codes" tables list exactly them, README's exit code table has the source's
          rows word for word, and each manual page's EXIT STATUS lists the codes of its
          program, the I/O errors as "other".
        NAME=PATH reads another file for one document (readme, guide, or a page's name:
        kavro-usered...) or source (settings, exit-codes), so that the check can be shown
        to refuse a wrong one.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import guide_messages  # noqa: E402

PAGES = {"kavro-usered": "usered", "kavro-maint": "maint", "kavro-convert": "convert",
         "kavro-make-demo-data": "make_demo_data"}
# A setting's name where a document names one; "-DKAVRO_TESTS" is a CMake option and
# "<KAVRO_NAME>" a placeholder.
NAME = re.compile(r"(?<!-D)(?<![<\w])KAVRO_[A-Z0-9_]*")


def rows(path):
    """The lines of a source file that are not comments, split at " | "."""
    return [[cell.strip() for cell in line.split(" | ")]
            for line in open(path, encoding="utf-8").read().splitlines() if line and not line.startswith("#")]


class Settings:
    """The source's settings: whole names, and ranges NAME1..NAME4 as a stem and its ends."""

    def __init__(self, path):
        self.rows = rows(path)
        self.names, self.stems = set(), {}
        for name, _ in self.rows:
            first, _, last = name.partition("..")
            if last:
                stem = os.path.commonprefix([first, last])
                self.stems[stem] = (first[len(stem):], last[len(stem):])
            else:
                self.names.add(name)
        self.keys = self.names | set(self.stems)

    def key(self, token):
        """The setting a name in a document stands for, or the name itself when none."""
        if token in self.names:
            return token
        for stem, (low, high) in self.stems.items():
            rest = token[len(stem):]
            if token.startswith(stem) and (rest == "" or (len(rest) == 1 and low <= rest <= high)):
                return stem
        return token

    def named_in(self, text):
        return {self.key(token) for token in NAME.findall(text) if token != "KAVRO_"}

    def cell(self, name):
        """A name as a document's table cell writes it: `KAVRO_COM1`..`KAVRO_COM4`."""
        return "..".join("`%s`" % part for part in name.split(".."))


def section(text, heading):
    """From the line `heading` to the next heading of its level or above."""
    level = heading.split(" ")[0]
    lines, inside = [], False
    for line in text.splitlines():
        if inside and re.match(r"#{1,%d} " % len(level), line):
            break
        inside = inside or line == heading
        if inside:
            lines.append(line)
    return lines


def tables(lines):
    """The markdown tables among the lines: each its header's cells and its rows' cells."""
    found, table = [], None
    for line in lines + [""]:
        if not line.startswith("|"):
            table = None
            continue
        cells = [cell.strip() for cell in line.strip().strip("|").split(" | ")]
        if table is None:
            table = (cells, [])
            found.append(table)
        elif not line.startswith("|---"):
            table[1].append(cells)
    return found


def table_rows(lines, header):
    """The rows of every table among the lines whose header is `header`."""
    return [row for cells, body in tables(lines) if cells == header for row in body]


def page_section(text, name):
    out, inside = [], False
    for line in text.splitlines():
        if line.startswith(".SH "):
            inside = line == ".SH " + name
        elif inside:
            out.append(line)
    return out


def page_exit_codes(text):
    """The tags of EXIT STATUS: the numbers, and whether "other" (the I/O errors) is there."""
    lines = page_section(text, "EXIT STATUS")
    codes, other = set(), False
    for tag_line, tag in zip(lines, lines[1:]):
        if tag_line != ".TP":
            continue
        other = other or tag == "other"
        codes |= {int(n) for n in re.findall(r"\b\d+\b", tag)} if tag.startswith(".B") else set()
    return codes, other


def main(root, overrides):
    documents = {"readme": os.path.join(root, "README.md"), "guide": os.path.join(root, "docs/sysop-guide.md")}
    documents.update({page: os.path.join(root, "docs/man/%s.1" % page) for page in PAGES})
    sources = {name: os.path.join(root, "docs/reference/%s.txt" % name) for name in ("settings", "exit-codes")}
    documents.update({name: path for name, path in overrides.items() if name not in sources})
    sources.update({name: path for name, path in overrides.items() if name in sources})
    read = {name: open(path, encoding="utf-8").read() for name, path in documents.items()}
    wrong = []

    def agree(what, got, expected):
        for extra in sorted(got - expected, key=str):
            wrong.append("%s names %s, which the source does not have" % (what, extra))
        for missing in sorted(expected - got, key=str):
            wrong.append("%s lacks %s" % (what, missing))

    settings = Settings(sources["settings"])
    code = "\n".join(open(os.path.join(base, f), encoding="utf-8", errors="replace").read()
                     for base, _, files in os.walk(os.path.join(root, "posix")) for f in files
                     if f.endswith((".cpp", ".h")))
    agree("the Linux start's code", {settings.key(n) for n in re.findall(r'"(KAVRO_[A-Z0-9_]*)"', code)},
          settings.keys)
    readme_section = section(read["readme"], "## Host configuration")
    agree("README's Host configuration table",
          settings.named_in("\n".join(r[0] for r in table_rows(readme_section, ["variable", "meaning"]))),
          settings.keys)
    agree("README's Host configuration", settings.named_in("\n".join(readme_section)) | settings.keys,
          settings.keys)
    agree("the guide", settings.named_in(read["guide"]), settings.keys)
    agree("kavro-usered(1)", settings.named_in(read["kavro-usered"]), settings.keys)
    for page in PAGES:
        agree(page + "(1)", settings.named_in(read[page]) | settings.keys, settings.keys)
    agree("the guide's settings table",
          {" | ".join(r) for r in table_rows(read["guide"].splitlines(), ["setting", "what it sets"])},
          {"%s | %s" % (settings.cell(name), meaning) for name, meaning in settings.rows})

    codes = rows(sources["exit-codes"])
    texts = guide_messages.code_texts(root)
    possible, io_errors = guide_messages.exit_codes("\n".join(texts), texts)
    listed = {int(c) for c, how, _, _ in codes if how != "io"}
    for c, how, _, _ in codes:
        if how == "exit" and int(c) not in possible:
            wrong.append("exit code %s: the programs' code never ends with it" % c)
        if how == "signal" and not 128 < int(c) < 160:
            wrong.append("exit code %s: not a signal's status" % c)
    io_programs = next((programs.split() for c, _, programs, _ in codes if c == "io"), [])
    agree("the exit code source", listed | (set(io_errors) if io_programs else set()),
          possible | {int(c) for c, how, _, _ in codes if how == "signal"})

    exit_section = section(read["guide"], "### Exit codes")
    agree("the guide's exit code table",
          {int(r[0].strip("`")) for r in table_rows(exit_section, ["exit code", "when"])}, listed)
    agree("the guide's I/O error table",
          {int(r[0].strip("`")) for r in table_rows(exit_section, ["exit code", "name", "usually"])},
          set(io_errors))
    cells = lambda c, programs, when: "%s | %s | %s" % (
        "I/O error" if c == "io" else "`%s`" % c, ", ".join(programs.split()), when)
    agree("README's exit code table",
          {" | ".join(r) for r in table_rows(read["readme"].splitlines(), ["exit code", "programs", "when"])},
          {cells(c, programs, when) for c, _, programs, when in codes})
    for page, program in PAGES.items():
        got, other = page_exit_codes(read[page])
        agree(page + "(1)'s EXIT STATUS",
              got | ({"other"} if other else set()),
              {int(c) for c, how, programs, _ in codes if how != "io" and program in programs.split()} |
              ({"other"} if program in io_programs else set()))

    for line in wrong:
        print(line, file=sys.stderr)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], dict(arg.split("=", 1) for arg in sys.argv[2:])))
