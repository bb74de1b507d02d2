"""The caller's side of a door's line, for the end-to-end tests and the benchmarks: pexpect
on a loopback TCP connection, on the other end of a socket handed to the door, or on the
master of the pty that is the door's standard I/O.

Every byte that arrives is kept in `received` as well as in pexpect's buffer, for the checks
that compare the caller's whole screen with the sysop's. A reset connection, like the end of
the stream and a pty's EIO, is the door closing the line: pexpect.EOF.
"""
import codecs
import socket

import pexpect
from pexpect import fdpexpect

from door_dirs import connect

RIP_QUERY = b"\x1b[!"
IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
ECHO, SGA, BINARY = 1, 3, 0


class Caller(fdpexpect.fdspawn):
    """A caller at one end of a descriptor: a socket (kept in `sock`) or a pty master."""

    def __init__(self, fd, sock=None, timeout=5):
        super().__init__(fd, timeout=timeout, use_poll=True)
        self.sock = sock
        self.received = bytearray()

    @classmethod
    def dial(cls, port, *args, seconds=15):
        """Connected to 127.0.0.1:port, trying again until the door listens."""
        sock = connect(port, seconds)
        sock.settimeout(None)
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        return cls(sock.fileno(), *args, sock=sock)

    def read_nonblocking(self, size=1, timeout=-1):
        try:
            data = super().read_nonblocking(size, timeout)
        except ConnectionResetError as e:
            self.flag_eof = True
            raise pexpect.EOF("the door reset the connection") from e
        data = self.arrived(data)
        self.received += data
        return data

    def arrived(self, data):
        """What the caller's terminal makes of the bytes that came."""
        return data

    def hang_up(self):
        if self.sock is not None:
            self.sock.close()
            self.child_fd = -1
            self.closed = True
        else:
            super().close()

    def until_closed(self, seconds=10):
        """Waits until the door closes its side."""
        self.expect(pexpect.EOF, timeout=seconds)

    def listen(self, seconds):
        """Receives what comes for that long, as a terminal on a quiet line does (pexpect.EOF
        if the door closes the line meanwhile)."""
        self.expect(pexpect.TIMEOUT, timeout=seconds)

    def close(self, force=True):
        if not self.closed:
            self.hang_up()


class AnsweringCaller(Caller):
    """A caller whose terminal answers cursor position reports, as a real one does, from a
    BBS terminal's screen (bbs_terminal.py) fed what arrives as `encoding`: a box character
    sent as UTF-8 advances it one column in UTF-8 and three in code page 437."""

    def __init__(self, fd, encoding, sock=None):
        super().__init__(fd, sock=sock)
        import bbs_terminal
        import pyte
        self.screen = bbs_terminal.BbsScreen(bbs_terminal.COLUMNS, bbs_terminal.ROWS)
        self.screen.write_process_input = lambda answer: self.send(answer.encode("ascii"))
        self.stream = pyte.Stream(self.screen)
        self.decoder = codecs.getincrementaldecoder(encoding)("replace")

    def arrived(self, data):
        self.stream.feed(self.decoder.decode(data))
        return data


class TelnetCaller(Caller):
    """A telnet client in character mode, as far as a door needs one: it answers the door's
    offer (DO ECHO, DO SGA, DO BINARY, WILL BINARY, WILL SGA; anything else refused), sends
    its CR as CR NUL and doubles 0xFF; what it receives counts without the commands."""

    WANTED_FROM_DOOR = (ECHO, SGA, BINARY)  # the door WILL: we answer DO
    WANTED_FROM_US = (BINARY, SGA)  # the door asks DO: we answer WILL
    OFFER = {(WILL, ECHO), (WILL, SGA), (WILL, BINARY), (DO, BINARY), (DO, SGA)}

    def __init__(self, fd, sock=None):
        super().__init__(fd, sock=sock)
        self.state = "data"
        self.verb = 0
        self.answered = set()  # (verb, option) pairs already answered: no loops

    def arrived(self, data):
        out = bytearray()
        replies = bytearray()
        for byte in data:
            if self.state == "data":
                if byte == IAC:
                    self.state = "iac"
                else:
                    out.append(byte)
            elif self.state == "iac":
                if byte == IAC:
                    out.append(IAC)
                    self.state = "data"
                elif byte in (WILL, WONT, DO, DONT):
                    self.verb, self.state = byte, "option"
                elif byte == SB:
                    self.state = "sb"
                else:
                    self.state = "data"
            elif self.state == "option":
                replies += self.answer(self.verb, byte)
                self.state = "data"
            elif self.state == "sb":
                self.state = "sb-iac" if byte == IAC else "sb"
            elif self.state == "sb-iac":
                self.state = "data" if byte == SE else "sb"
        if replies:
            super().send(bytes(replies))
        return bytes(out)

    def answer(self, verb, option):
        if (verb, option) in self.answered:
            return b""
        self.answered.add((verb, option))
        if verb == WILL:
            return bytes([IAC, DO if option in self.WANTED_FROM_DOOR else DONT, option])
        if verb == DO:
            return bytes([IAC, WILL if option in self.WANTED_FROM_US else WONT, option])
        return b""

    def send(self, data):
        return super().send(data.replace(b"\xff", b"\xff\xff").replace(b"\r", b"\r\x00"))

    def offered(self):
        """Whether the door has made its opening offer so far: to echo, to suppress
        go-aheads and to send binary, and asked for binary and no go-aheads from us."""
        return self.OFFER <= self.answered
