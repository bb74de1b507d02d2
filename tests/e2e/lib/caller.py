"""A caller on a door's line, played by a script.

    caller.py [--telnet] [--terminal ENCODING] PORT OUT SCRIPT...
        connects to 127.0.0.1:PORT (retrying until the door listens). With --terminal the
        caller's terminal answers cursor position reports (ESC[6n) from a screen that draws
        what arrives as ENCODING (utf-8, or cp437 for a terminal of the PC character set);
        without it nothing answers.
    caller.py [--telnet] --launch KIND[,OPTION...] BIN DIR OUT SCRIPT...
        starts BIN/usered in DIR the way a BBS starts a door, its caller on KIND:
          stdio  a new pty whose slave is the door's standard input and output and the
                 controlling terminal of a session of its own; the caller is the master;
          fd     one end of a socket pair, inherited; the caller holds the other end.
        KAVRO_COM1 is KIND (fd:N for fd) with the options, KAVRO_SCREEN_DUMP is
        DIR/final.dump, the door's standard error is DIR/stderr. After the script it waits
        (10 s at most) for the door to end and writes its exit code, or "running", to
        DIR/exit; for stdio also the pty's terminal settings before the start and after the
        end, to DIR/termios.before and DIR/termios.after.
    caller.py [--telnet] --launch KIND --door-command COMMAND DIR OUT SCRIPT...
        the same, but the BBS's door command is COMMAND (split as a shell would, {fd} the
        descriptor of an fd line), such as a wrapper script, started in DIR with no
        KAVRO_COMn: the command wires the line itself.
    caller.py --tmux SERVER TARGET RAW --hang-up-keys KEYS OUT SCRIPT...
        the caller is a terminal program (telnet, picocom) in the pane TARGET of the tmux
        server SERVER: keys are typed with send-keys, and what arrives is what the program
        wrote to its terminal, which pipe-pane keeps in RAW. KEYS (tmux key names, spaces
        between) make the program hang up; among them, expect:TEXT waits (5 s at most) for
        TEXT, such as the program's own prompt, before the keys after it are typed.

--telnet (a TCP port or fd): the caller speaks telnet as a client in character mode does:
it answers the door's offer (DO ECHO, DO SGA, DO BINARY, WILL BINARY, WILL SGA; anything
else refused), sends its CR as CR NUL and doubles 0xFF; what it received counts without
the commands.

Every byte received is written to OUT (for a tmux caller, as it stood at the hang-up).
Steps:

    expect:TEXT       wait (5 s at most) until TEXT has arrived since the last expect
    send:TEXT         send TEXT; \\r, \\n, \\b, \\e and \\xNN are escapes
    answer-rip:TEXT   wait for the RIP query ESC [ ! and answer it with TEXT
    pause:SECONDS     keep receiving for that long
    mark:PATH         create the file PATH, for another caller's await
    await:PATH        keep receiving until the file PATH exists (30 s at most): two callers
                      on two lines take a step at the same moment
    hang-up           close the connection (tmux: keep the pane in OUT.pane, with a last
                      line "cursor COL ROW", then type the hang-up keys)
    until-closed      receive until the door closes its side (10 s at most)
    telnet-offer      (--telnet) the door has offered character mode (5 s at most):
                      WILL ECHO, WILL SGA, WILL BINARY, DO BINARY, DO SGA
    signal:NAME       (--launch) send the door the signal SIGNAME (HUP, TERM...); with
                      --door-command, the process the BBS started, not its children
    ended             (--launch) the process the BBS started has ended (10 s at most);
                      its exit code is what DIR/exit gets
    raw-mode          (--launch stdio) the door's terminal is raw now: no echo, no line
                      editing, no signal keys, no CR or LF translation either way

Exit code 1, with the step and what had arrived, when a step fails.
"""
import codecs
import fcntl
import os
import pty
import select
import shlex
import signal
import socket
import subprocess
import sys
import termios
import time

RIP_QUERY = b"\x1b[!"
IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
ECHO, SGA, BINARY = 1, 3, 0


class Line:
    """What every kind of caller does with the bytes; subclasses move them."""

    def __init__(self):
        self.received = bytearray()
        self.mark = 0  # where the next expect starts looking
        self.closed_by_door = False

    def _receive(self, timeout):
        raise NotImplementedError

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

    def await_file(self, path, seconds=30.0):
        deadline = time.monotonic() + seconds
        while not os.path.exists(path):
            if time.monotonic() > deadline:
                return False
            self._receive(0.005)
        return True

    def until_closed(self, seconds=10.0):
        deadline = time.monotonic() + seconds
        while not self.closed_by_door and time.monotonic() < deadline:
            self._receive(0.2)
        return self.closed_by_door


class DescriptorLine(Line):
    """A caller at one end of a descriptor: a socket or a pty master."""

    def __init__(self, fd):
        super().__init__()
        self.fd = fd

    def _receive(self, timeout):
        if self.closed_by_door:
            time.sleep(timeout)
            return
        if not select.select([self.fd], [], [], timeout)[0]:
            return
        try:
            data = os.read(self.fd, 65536)
        except (ConnectionResetError, OSError):  # a pty master whose slave closed: EIO
            data = b""
        if data:
            self.received += self.arrived(data)
        else:
            self.closed_by_door = True

    def arrived(self, data):
        return data

    def send(self, data):
        view = memoryview(data)
        while view:
            select.select([], [self.fd], [])
            view = view[os.write(self.fd, view):]

    def hang_up(self):
        os.close(self.fd)


class Caller(DescriptorLine):
    """A caller on a TCP port of loopback, or on a socket it was given."""

    def __init__(self, port, connect_seconds=15, sock=None):
        if sock is None:
            deadline = time.monotonic() + connect_seconds
            while True:
                try:
                    sock = socket.create_connection(("127.0.0.1", port), timeout=1)
                    break
                except OSError:
                    if time.monotonic() > deadline:
                        raise
                    time.sleep(0.05)
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        sock.setblocking(False)
        self.sock = sock
        super().__init__(sock.fileno())

    def hang_up(self):
        self.sock.close()


class AnsweringCaller(Caller):
    """A caller whose terminal answers cursor position reports, as a real one does, from a
    BBS terminal's screen (bbs_terminal.py) fed what arrives as `encoding`: a box character
    sent as UTF-8 advances it one column in UTF-8 and three in code page 437."""

    def __init__(self, port, encoding):
        super().__init__(port)
        import pyte
        import bbs_terminal
        self.screen = bbs_terminal.BbsScreen(bbs_terminal.COLUMNS, bbs_terminal.ROWS)
        self.screen.write_process_input = lambda answer: self.send(answer.encode("ascii"))
        self.stream = pyte.Stream(self.screen)
        self.decoder = codecs.getincrementaldecoder(encoding)("replace")

    def arrived(self, data):
        self.stream.feed(self.decoder.decode(data))
        return data


class TelnetCaller(Caller):
    """A telnet client in character mode, as far as a door needs one."""

    WANTED_FROM_DOOR = (ECHO, SGA, BINARY)  # the door WILL: we answer DO
    WANTED_FROM_US = (BINARY, SGA)          # the door asks DO: we answer WILL

    def __init__(self, port, connect_seconds=15, sock=None):
        super().__init__(port, connect_seconds, sock)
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
        super().send(data.replace(b"\xff", b"\xff\xff").replace(b"\r", b"\r\x00"))

    def offered(self, seconds=5.0):
        """Whether the door made its opening offer: to echo, to suppress go-aheads and to
        send binary (WILL ECHO, SGA, BINARY), and asked for binary and no go-aheads from
        the caller (DO BINARY, SGA)."""
        offer = {(WILL, ECHO), (WILL, SGA), (WILL, BINARY), (DO, BINARY), (DO, SGA)}
        deadline = time.monotonic() + seconds
        while not offer <= self.answered and not self.closed_by_door and time.monotonic() < deadline:
            self._receive(0.2)
        return offer <= self.answered


class TmuxCaller(Line):
    """A terminal program in a tmux pane: keys by send-keys, what it shows from pipe-pane."""

    KEYS = {0x0D: "Enter", 0x7F: "BSpace", 0x08: "C-h", 0x1B: "Escape"}

    def __init__(self, server, target, raw, hang_up_keys, out):
        super().__init__()
        self.server, self.target, self.raw = server, target, raw
        self.hang_up_keys, self.out = hang_up_keys.split(), out

    def tmux(self, *args, capture=False):
        return subprocess.run(["tmux", "-L", self.server] + list(args), check=True,
                              capture_output=capture).stdout

    def _receive(self, timeout):
        time.sleep(timeout / 4)
        with open(self.raw, "rb") as f:
            self.received[:] = f.read()

    def send(self, data):
        literal = bytearray()
        for byte in data:
            if byte in self.KEYS:
                if literal:
                    self.tmux("send-keys", "-t", self.target, "-l", literal.decode("latin-1"))
                    literal.clear()
                self.tmux("send-keys", "-t", self.target, self.KEYS[byte])
            else:
                literal.append(byte)
        if literal:
            self.tmux("send-keys", "-t", self.target, "-l", literal.decode("latin-1"))

    def hang_up(self):
        self.pause(0.3)  # the program has drawn everything it passed on
        pane = self.tmux("capture-pane", "-e", "-p", "-t", self.target, capture=True)
        cursor = self.tmux("display-message", "-p", "-t", self.target, "#{cursor_x} #{cursor_y}",
                           capture=True).split()
        with open(self.out + ".pane", "wb") as f:
            f.write(pane + b"cursor %d %d\n" % (int(cursor[0]) + 1, int(cursor[1]) + 1))
        with open(self.out, "wb") as f:
            f.write(self.received)
        for key in self.hang_up_keys:
            kind, _, text = key.partition(":")
            if kind == "expect":
                self.expect(text.encode())
            else:
                self.tmux("send-keys", "-t", self.target, key)


class Launch:
    """usered started in a directory with its caller on a pty or an inherited socket."""

    def __init__(self, kind, bin_dir, directory, telnet, door_command=None):
        self.directory = directory
        wiring, _, options = kind.partition(",")
        env = dict(os.environ, KAVRO_SCREEN_DUMP=os.path.join(directory, "final.dump"))
        env.pop("KAVRO_CONSOLE", None)  # the default must keep the sysop's screen off the line
        if door_command:
            env.pop("KAVRO_COM1", None)
        self.slave_path = None
        if wiring == "stdio":
            if telnet:
                raise SystemExit("caller.py: a caller on a pty does not speak telnet")
            master, slave = pty.openpty()
            self.slave_path = os.ttyname(slave)
            self.termios_before = termios.tcgetattr(slave)
            door_fds, keep = dict(stdin=slave, stdout=slave), ()
            wired_as = kind
            self.caller = DescriptorLine(master)
        elif wiring == "fd":
            ours, theirs = socket.socketpair()
            door_fds, keep = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL), (theirs.fileno(),)
            wired_as = "fd:%d" % theirs.fileno() + ("," + options if options else "")
            self.caller = (TelnetCaller if telnet else Caller)(0, sock=ours)
        else:
            raise SystemExit("caller.py: unknown line kind %r" % kind)
        if door_command:
            command = [word.replace("{fd}", str(keep[0]) if keep else "") for word in shlex.split(door_command)]
        else:
            command = [os.path.join(bin_dir, "usered")]
            env["KAVRO_COM1"] = wired_as
        with open(os.path.join(directory, "stderr"), "wb") as err:
            self.door = subprocess.Popen(
                command, cwd=directory, env=env, stderr=err, pass_fds=keep,
                start_new_session=True, preexec_fn=self.take_terminal if self.slave_path else None,
                **door_fds)
        if wiring == "stdio":
            os.close(slave)
        else:
            theirs.close()

    @staticmethod
    def take_terminal():
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)

    def terminal_settings(self):
        try:
            fd = os.open(self.slave_path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        except OSError as e:
            return "unreadable: %s" % e
        try:
            return termios.tcgetattr(fd)
        finally:
            os.close(fd)

    def raw_mode(self):
        iflag, oflag, _, lflag = self.terminal_settings()[:4]
        return (lflag & (termios.ECHO | termios.ICANON | termios.ISIG | termios.IEXTEN)) == 0 and \
            (iflag & (termios.ICRNL | termios.INLCR | termios.IGNCR | termios.IXON)) == 0 and \
            (oflag & termios.OPOST) == 0

    def finish(self):
        try:
            code = str(self.door.wait(10))
        except subprocess.TimeoutExpired:
            code = "running"
            self.door.kill()
            self.door.wait()
        if self.slave_path:
            for name, value in (("before", self.termios_before), ("after", self.terminal_settings())):
                with open(os.path.join(self.directory, "termios." + name), "w") as f:
                    f.write(repr(value) + "\n")
        with open(os.path.join(self.directory, "exit"), "w") as f:
            f.write(code + "\n")


def unescape(text):
    return codecs.escape_decode(text.replace("\\e", "\\x1b").encode("latin-1"))[0]


def run(caller, steps, launch=None):
    """Runs the steps; the failed one, or None."""
    for step in steps:
        kind, _, arg = step.partition(":")
        ok = True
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
        elif kind == "mark":
            open(arg, "w").close()
        elif kind == "await":
            ok = caller.await_file(arg)
        elif kind == "hang-up":
            caller.hang_up()
        elif kind == "until-closed":
            ok = caller.until_closed()
        elif kind == "signal" and launch:
            launch.door.send_signal(getattr(signal, "SIG" + arg))
        elif kind == "telnet-offer" and isinstance(caller, TelnetCaller):
            ok = caller.offered()
        elif kind == "ended" and launch:
            try:
                launch.door.wait(10)
            except subprocess.TimeoutExpired:
                ok = False
        elif kind == "raw-mode" and launch and launch.slave_path:
            ok = launch.raw_mode()
        else:
            raise SystemExit("caller.py: unknown step %r" % step)
        if not ok:
            return step
    return None


def main(argv):
    args = argv[1:]
    telnet = args[:1] == ["--telnet"]
    if telnet:
        args = args[1:]
    launch = None
    if args[:1] == ["--launch"]:
        door_command = None
        if args[2:3] == ["--door-command"]:
            door_command = args[3]
            args = args[:2] + [None] + args[4:]
        kind, bin_dir, directory, out = args[1:5]
        steps = args[5:]
        launch = Launch(kind, bin_dir, directory, telnet, door_command)
        caller = launch.caller
    elif args[:1] == ["--tmux"]:
        server, target, raw = args[1:4]
        if args[4] != "--hang-up-keys":
            raise SystemExit("caller.py: --tmux needs --hang-up-keys")
        out, steps = args[6], args[7:]
        caller = TmuxCaller(server, target, raw, args[5], out)
    elif args[:1] == ["--terminal"]:
        encoding, port, out, steps = args[1], int(args[2]), args[3], args[4:]
        caller = AnsweringCaller(port, encoding)
    else:
        out, steps = args[1], args[2:]
        caller = (TelnetCaller if telnet else Caller)(int(args[0]))
    failed = None
    try:
        failed = run(caller, steps, launch)
    finally:
        if not isinstance(caller, TmuxCaller) or failed:
            with open(out, "wb") as f:
                f.write(caller.received)
        if launch:
            launch.finish()
    if failed:
        tail = bytes(caller.received[-300:])
        print("caller: step %r failed; the last bytes received: %r" % (failed, tail), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
