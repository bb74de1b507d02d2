"""A caller whose terminal is a real xterm: the raw client that runs inside it.

    xterm_caller.py PORT OUT PRINTED
        connects to 127.0.0.1:PORT (retrying until the door listens) and passes the door's
        bytes to its terminal and the terminal's bytes (its answers to cursor position
        reports) to the door, as `socat -,raw,echo=0 tcp:...` does. Once the record screen
        has arrived (its last cursor move, ESC[13;56f) and nothing more has come for a
        moment, it asks the terminal where its cursor is, has it print its screen (ESC[i, to
        the xterm's printerCommand) and hangs up. Every byte received is written to OUT, the
        cursor as "cursor COL ROW" to OUT.cursor. Exit code 1 when the screen never came.
"""
import os
import re
import select
import sys
import termios
import time
import tty

from door_dirs import connect

SCREEN_DONE = b"\x1b[13;56f"
QUIET_SECONDS = 0.5
CURSOR_REPORT = re.compile(rb"\x1b\[(\d+);(\d+)R")


def write_all(fd, data):
    view = memoryview(data)
    while view:
        view = view[os.write(fd, view):]


def relay_until_screen(sock, received, seconds=15):
    """Relays both ways until the screen is done and quiet; False at the deadline."""
    deadline = time.monotonic() + seconds
    last_byte = time.monotonic()
    while time.monotonic() < deadline:
        if SCREEN_DONE in received and time.monotonic() - last_byte >= QUIET_SECONDS:
            return True
        ready = select.select([sock, 0], [], [], 0.1)[0]
        if sock in ready:
            data = sock.recv(65536)
            if not data:
                return False
            received += data
            last_byte = time.monotonic()
            write_all(1, data)
        if 0 in ready:
            sock.sendall(os.read(0, 4096))
    return False


def terminal_cursor(seconds=5):
    """Where the terminal's cursor is, by its own report."""
    write_all(1, b"\x1b[6n")
    answer = b""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if select.select([0], [], [], 0.1)[0]:
            answer += os.read(0, 256)
            m = CURSOR_REPORT.search(answer)
            if m:
                return int(m.group(2)), int(m.group(1))
    return None


def printed(path, seconds=5):
    """Waits until the terminal has printed its 25 rows to `path`."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if os.path.exists(path):
            with open(path, "rb") as f:
                if f.read().count(b"\n") >= 25:
                    return True
        time.sleep(0.05)
    return False


def main(port, out, printed_path):
    saved = termios.tcgetattr(0)
    tty.setraw(0)
    received = bytearray()
    try:
        sock = connect(port)
        done = relay_until_screen(sock, received)
        cursor = terminal_cursor() if done else None
        if cursor:
            write_all(1, b"\x1b[i")
            cursor = cursor if printed(printed_path) else None
        sock.close()
    finally:
        termios.tcsetattr(0, termios.TCSADRAIN, saved)
        with open(out, "wb") as f:
            f.write(received)
    if not cursor:
        return 1
    with open(out + ".cursor", "w") as f:
        f.write("cursor %d %d\n" % cursor)
    return 0


if __name__ == "__main__":
    sys.exit(main(int(sys.argv[1]), sys.argv[2], sys.argv[3]))
