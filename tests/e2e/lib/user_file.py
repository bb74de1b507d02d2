"""User files of the game's two layouts, written and read here on their own, apart from the
programs' record code, so that a test checks the programs against the layout itself.

    user_file.py make FILE LAYOUT COUNT [REMOVED_EVERY]
        COUNT players, LAYOUT "new" (1070 bytes) or "old" (1066 bytes); with REMOVED_EVERY k,
        every k-th player (the 1st, the k+1-th...) last called in 1990, the others today.
    user_file.py dated FILE ALIAS=DAYS...
        players of the new layout whose last call lies DAYS day-count units before today
        (negative: in the future), in the order given.
    user_file.py aliases FILE LAYOUT       the aliases, one a line
    user_file.py convert OLD NEW          NEW: what the conversion makes of OLD
    user_file.py fields FILE N FIELD TEXT...
        writes each TEXT into field FIELD (city or state) of record N (from 1) of a file of
        the new layout as the editor does: the length and the text, the bytes after it as
        they were.
"""
import datetime
import struct
import sys

NEW, OLD = 1070, 1066


def counted(text, capacity, filler=0xA5):
    data = text.encode("cp437")
    return bytes([len(data)]) + data + bytes([filler]) * (capacity - len(data))


def record(n, alias, month, day, year, layout):
    body = (counted("FIRST%05d" % n, 255) + counted("LAST%05d" % n, 255) + counted(alias, 14) +
            b"FS" + counted("City%d" % (n % 97), 255) + counted("MN", 255) +
            struct.pack("<HHHH", month, day, year, n & 0xFFFF) +
            bytes((n + i) & 0xFF for i in range(8)) + bytes([0x5A]) + b"M" + bytes([0x5B]))
    if layout == "new":
        return body + struct.pack("<i", -1) + struct.pack("<H", 0x1234) + bytes([1, 2, 3, 4])
    return body + bytes([9, 8, 7, 6]) + struct.pack("<H", 0x1234)


def day_number(month, day, year):
    return 31 * month + 365 * year + day


def date_for(number):
    """A valid date whose day number is `number`."""
    year = (number - 31 - 1) // 365
    while True:
        for month in range(1, 13):
            day = number - 31 * month - 365 * year
            if 1 <= day <= 31:
                return month, day, year
        year -= 1


def make(path, layout, count, removed_every=0):
    t = datetime.date.today()
    with open(path, "wb") as f:
        for n in range(count):
            removed = removed_every and n % removed_every == 0
            month, day, year = (1, 1, 1990) if removed else (t.month, t.day, t.year)
            f.write(record(n, ("Gone%05d" if removed else "Stays%05d") % n, month, day, year, layout))


def dated(path, specs):
    t = datetime.date.today()
    today = day_number(t.month, t.day, t.year)
    with open(path, "wb") as f:
        for n, spec in enumerate(specs):
            alias, days = spec.split("=")
            f.write(record(n, alias, *date_for(today - int(days)), "new"))


def aliases(path, layout):
    size = NEW if layout == "new" else OLD
    data = open(path, "rb").read()
    for i in range(len(data) // size):
        r = data[i * size:(i + 1) * size]
        print(r[513:513 + r[512]].decode("cp437"))


def with_fields(data, edits):
    """The user file `data` (new layout) with each (record from 1, field, text) written."""
    data = bytearray(data)
    for n, field, text in edits:
        at = (n - 1) * NEW + {"city": 529, "state": 785}[field]
        text = text.encode("cp437")
        data[at] = len(text)
        data[at + 1:at + 1 + len(text)] = text
    return bytes(data)


def fields(path, args):
    edits = [(int(n), field, text) for n, field, text in zip(args[0::3], args[1::3], args[2::3])]
    data = with_fields(open(path, "rb").read(), edits)
    open(path, "wb").write(data)


def convert(old_path, new_path):
    data = open(old_path, "rb").read()
    out = bytearray()
    for i in range(len(data) // OLD):
        o = data[i * OLD:(i + 1) * OLD]
        n = bytearray(NEW)
        n[0:527] = o[0:527]          # first_name, last_name, alias
        n[527:529] = o[527:529]      # gender, preference
        n[529:785] = o[529:785]      # city, with the bytes after its text
        n[785:1041] = o[785:1041]    # state, likewise
        n[1041:1049] = o[1041:1049]  # the last-call group
        n[1049:1057] = o[1049:1057]  # opaque_group
        n[1057:1060] = o[1057:1060]  # opaque_byte_1, marital_status, opaque_byte_2
        n[1064:1066] = o[1064:1066]  # opaque_word; message_pointer and appended_block stay 0
        out += n
    open(new_path, "wb").write(bytes(out))


def main():
    what = sys.argv[1]
    if what == "make":
        make(sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]) if len(sys.argv) > 5 else 0)
    elif what == "dated":
        dated(sys.argv[2], sys.argv[3:])
    elif what == "aliases":
        aliases(sys.argv[2], sys.argv[3])
    elif what == "convert":
        convert(sys.argv[2], sys.argv[3])
    elif what == "fields":
        fields(sys.argv[2], sys.argv[3:])
    else:
        sys.exit("unknown command " + what)


if __name__ == "__main__":
    main()
