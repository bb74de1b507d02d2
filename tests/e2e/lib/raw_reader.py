"""A terminal program on a pseudo-terminal, as picocom and its kind are: it opens the
device, sets it raw with TCSAFLUSH (which throws away what was sent to it before), and
from then on copies all it reads to its own terminal, also set raw.

    raw_reader.py DEVICE SECONDS
        sets DEVICE raw SECONDS after it opened it (0: at once).
"""
import os
import sys
import termios
import time
import tty


def main(argv):
    device, seconds = argv[1], float(argv[2])
    fd = os.open(device, os.O_RDWR | os.O_NOCTTY)
    time.sleep(seconds)
    tty.setraw(fd, termios.TCSAFLUSH)
    if os.isatty(1):
        tty.setraw(1, termios.TCSAFLUSH)
    while True:
        try:
            data = os.read(fd, 65536)
        except OSError:  # the other side has closed the pseudo-terminal
            return 0
        if not data:
            return 0
        os.write(1, data)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
