"""A caller on a door's TCP line, played by a script.

    caller.py PORT OUT SCRIPT...

Connects to 127.0.0.1:PORT (retrying until the door listens), runs the script steps in
order, and writes every byte it received to OUT. Steps:

    expect:TEXT       wait (5 s at most) until TEXT has arrived since the last expect
    send:TEXT         send TEXT; \\r, \\n, \\e and \\xNN are escapes
    answer-rip:TEXT   wait for the RIP query ESC [ ! and answer it with TEXT
    pause:SECONDS     keep receiving for that long
    hang-up           close the connection
    until-closed      receive until the door closes its side (10 s at most)

Exit code 1, with the step and what had arrived, when a step fails.
"""
import codecs
import socket
import sys
import time

RIP_QUERY = b"\x1b[!"


class Caller:
    def __init__(self, port, connect_seconds=15):
        deadline = time.monotonic() + connect_seconds
        while True:
            try:
                self.sock = socket.create_connection(("127.0.0.1", port), timeout=1)
                break
            except OSError:
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.05)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.received = bytearray()
        self.mark = 0  # where the next expect starts looking
        self.closed_by_door = False

    def _receive(self, timeout):
        if self.closed_by_door:
            time.sleep(timeout)
            return
        self.sock.settimeout(timeout)
        try:
            data = self.sock.recv(65536)
        except socket.timeout:
            return
        except ConnectionResetError:
            data = b""
        if data:
            self.received += data
        else:
            self.closed_by_door = True

    def expect(self, text, seconds=5.0):
        deadline = time.monotonic() + seconds
        while True:
            at = self.received.find(text, self.mark)
            if at >= 0:
                self.mark = at + len(text)
                return True
            left = deadline - time.monotonic()
            if left <= 0 or self.closed_by_door:
                return False
            self._receive(min(left, 0.2))

    def pause(self, seconds):
        deadline = time.monotonic() + seconds
        while (left := deadline - time.monotonic()) > 0:
            self._receive(min(left, 0.2))

    def send(self, data):
        self.sock.sendall(data)

    def hang_up(self):
        self.sock.close()

    def until_closed(self, seconds=10.0):
        deadline = time.monotonic() + seconds
        while not self.closed_by_door and time.monotonic() < deadline:
            self._receive(0.2)
        return self.closed_by_door


def unescape(text):
    return codecs.escape_decode(text.replace("\\e", "\\x1b").encode("latin-1"))[0]


def main(argv):
    port, out = int(argv[1]), argv[2]
    caller = Caller(port)
    ok = True
    failed = ""
    try:
        for step in argv[3:]:
            kind, _, arg = step.partition(":")
            if kind == "expect":
                ok = caller.expect(unescape(arg))
            elif kind == "send":
                caller.send(unescape(arg))
            elif kind == "answer-rip":
                ok = caller.expect(RIP_QUERY)
                if ok:
                    caller.send(unescape(arg))
            elif kind == "pause":
                caller.pause(float(arg))
            elif kind == "hang-up":
                caller.hang_up()
            elif kind == "until-closed":
                ok = caller.until_closed()
            else:
                raise SystemExit("caller.py: unknown step %r" % step)
            if not ok:
                failed = step
                break
    finally:
        with open(out, "wb") as f:
            f.write(caller.received)
    if not ok:
        tail = bytes(caller.received[-300:])
        print("caller: step %r failed; the last bytes received: %r" % (failed, tail), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
