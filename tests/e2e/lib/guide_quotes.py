"""The guide's quoted examples against their files.

    guide_quotes.py GUIDE EXAMPLES
        every fenced block of GUIDE that stands right under a line "`examples/NAME`:" must
        equal the file EXAMPLES/NAME byte for byte, and every file under EXAMPLES must be
        quoted so at least once. Prints each difference; exit code 1 when there is one.
"""
import os
import re
import sys

REFERENCE = re.compile(r"^`examples/([^`]+)`:$")


def quoted_blocks(guide):
    """(name, text) of each block under a reference line."""
    lines = open(guide, encoding="utf-8").read().split("\n")
    at = 0
    while at < len(lines):
        reference = REFERENCE.match(lines[at])
        if reference and at + 1 < len(lines) and lines[at + 1].startswith("```"):
            end = lines.index("```", at + 2) if "```" in lines[at + 2:] else len(lines)
            yield reference.group(1), "".join(line + "\n" for line in lines[at + 2:end])
            at = end
        elif reference:
            yield reference.group(1), None
        at += 1


def main(guide, examples):
    wrong = []
    quoted = set()
    for name, text in quoted_blocks(guide):
        path = os.path.join(examples, name)
        if text is None:
            wrong.append("examples/%s is named but no block follows it" % name)
        elif not os.path.isfile(path):
            wrong.append("examples/%s is quoted but there is no such file" % name)
        elif open(path, encoding="utf-8").read() != text:
            wrong.append("examples/%s differs from its quote in the guide" % name)
        quoted.add(name)
    for folder, _, files in os.walk(examples):
        for f in files:
            name = os.path.relpath(os.path.join(folder, f), examples)
            if name not in quoted:
                wrong.append("examples/%s is not quoted in the guide" % name)
    for line in wrong:
        print(line, file=sys.stderr)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:3]))
