"""usered started as a BBS starts a door, for the test modules: its caller on a loopback TCP
line, on a new pty that is the door's standard I/O, or on an inherited socket.

    tcp    KAVRO_COM1=tcp:127.0.0.1:PORT[,OPTIONS]; the test dials in (callers.py)
    pty    KAVRO_COM1=pty:DIR/com1[,OPTIONS]: a new pty whose slave the line links there,
           for a terminal program to open
    stdio  a new pty whose slave is the door's standard input and output and the
           controlling terminal of a session of its own; the caller holds the master
    fd     one end of a socket pair, inherited (KAVRO_COM1=fd:N[,OPTIONS]); the caller holds
           the other end

The door's standard error is DIR/stderr (or, with stderr_on_line, the stdio pty, as some
BBSes have it), its screen at the exit DIR/final.dump. It runs in DIR, or with its command
line ARGS in CWD (a game directory whose node directory DIR is). With COMMAND, the BBS's
door command (a wrapper script, "{fd}" in it the fd line's descriptor) runs in DIR in its
place and wires the line itself: no KAVRO_COM1.
"""
import fcntl
import os
import pty
import signal
import socket
import subprocess
import termios
import time

import bbs_terminal
from callers import Caller
from door_dirs import free_port


class Door:
    def __init__(self, usered, d, line, env, options="", caller_class=Caller, stderr_on_line=False, args=(),
                 cwd=None, command=None):
        self.dir = d
        self.port = None
        self.caller = None
        self.slave_path = None
        env = dict(env, KAVRO_SCREEN_DUMP=os.path.join(d, "final.dump"))
        wired, fds, keep, theirs, slave = line, {}, (), None, None
        if line == "tcp":
            self.port = free_port()
            wired = "tcp:127.0.0.1:%d" % self.port
            fds = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        elif line == "stdio":
            master, slave = pty.openpty()
            self.slave_path = os.ttyname(slave)
            self.settings_before = termios.tcgetattr(slave)
            fds = dict(stdin=slave, stdout=slave, stderr=slave) if stderr_on_line else dict(stdin=slave, stdout=slave)
            self.caller = caller_class(master)
        elif line == "pty":
            wired = "pty:" + os.path.join(d, "com1")
            fds = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        elif line == "fd":
            ours, theirs = socket.socketpair()
            wired = "fd:%d" % theirs.fileno()
            fds, keep = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL), (theirs.fileno(),)
            self.caller = caller_class(ours.fileno(), sock=ours)
        else:
            raise ValueError("no such line: %r" % line)
        if command is None:
            env["KAVRO_COM1"] = wired + ("," + options if options else "")
            command = [usered, *args]
        else:
            command = [word.replace("{fd}", str(keep[0]) if keep else "") for word in command]
        with open(os.path.join(d, "stderr"), "wb") as err:
            self.process = subprocess.Popen(command, cwd=cwd or d, env=env, pass_fds=keep,
                                            start_new_session=True,
                                            preexec_fn=take_terminal if slave is not None else None,
                                            **{"stderr": err, **fds})
        if slave is not None:
            os.close(slave)
        if theirs is not None:
            theirs.close()

    def dial(self, caller_class=Caller, *args):
        """The caller of a tcp line, once the door listens."""
        self.caller = caller_class.dial(self.port, *args)
        return self.caller

    def wait_listening(self, seconds=10):
        """Until a socket listens on the tcp line's port, without connecting to it: the
        door's line takes the first caller who does."""
        entry = "0100007F:%04X 00000000:0000 0A" % self.port
        deadline = time.monotonic() + seconds
        while True:
            with open("/proc/net/tcp") as f:
                if entry in f.read():
                    return
            assert time.monotonic() < deadline, "the door never listened on port %d" % self.port
            time.sleep(0.05)

    def wait_caller_bytes_read(self, seconds=10):
        """Until the door has read everything its tcp caller sent: its end of the connection
        holds nothing unread."""
        local = "0100007F:%04X" % self.port
        deadline = time.monotonic() + seconds
        while True:
            with open("/proc/net/tcp") as f:
                ends = [line.split() for line in f.read().splitlines()[1:]]
            queues = [int(end[4].split(":")[1], 16) for end in ends if end[1] == local and end[3] == "01"]
            if queues and not any(queues):
                return
            assert time.monotonic() < deadline, "the door left its caller's bytes unread"
            time.sleep(0.01)

    def wait_linked(self, seconds=10):
        """Until the pty line's link is there."""
        deadline = time.monotonic() + seconds
        while not os.path.lexists(os.path.join(self.dir, "com1")):
            assert time.monotonic() < deadline, "the line never linked its pty"
            time.sleep(0.05)

    def wait_blocked(self, seconds=5):
        """Until the door sleeps in its poll, as its waits do: what it was sending has gone
        out, and it waits for what comes next (AssertionError after seconds)."""
        deadline = time.monotonic() + seconds
        while True:
            with open("/proc/%d/wchan" % self.process.pid) as f:
                if f.read() == "do_sys_poll":
                    return
            if time.monotonic() > deadline:
                raise AssertionError("the door never settled in a wait")
            time.sleep(0.01)

    def send_signal(self, name):
        self.process.send_signal(getattr(signal, "SIG" + name))

    def exit_code(self, seconds=10):
        """The door's exit code once it has ended (AssertionError after seconds)."""
        try:
            return self.process.wait(seconds)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise AssertionError("the door still ran %d s on" % seconds) from None

    def terminal_settings(self):
        """The stdio pty's terminal settings as they are now."""
        fd = os.open(self.slave_path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            return termios.tcgetattr(fd)
        finally:
            os.close(fd)

    def is_raw(self):
        """The stdio pty is raw: no echo, no line editing, no signal keys, no CR or LF
        translation either way."""
        iflag, oflag, _, lflag = self.terminal_settings()[:4]
        return (lflag & (termios.ECHO | termios.ICANON | termios.ISIG | termios.IEXTEN)) == 0 and \
            (iflag & (termios.ICRNL | termios.INLCR | termios.IGNCR | termios.IXON)) == 0 and \
            (oflag & termios.OPOST) == 0

    def dump(self):
        """The sysop's screen at the exit: rows of text, rows of attributes, the cursor."""
        return bbs_terminal.load_dump(os.path.join(self.dir, "final.dump"))

    def dump_text(self):
        with open(os.path.join(self.dir, "final.dump"), encoding="utf-8") as f:
            return f.read()

    def stderr_lines(self):
        with open(os.path.join(self.dir, "stderr"), encoding="utf-8") as f:
            return f.read().splitlines()

    def close(self):
        if self.caller is not None and not self.caller.closed:
            self.caller.hang_up()
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def take_terminal():
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


def nodes_on_tcp(usered, game, nodes, env):
    """A headless door for each node directory of the game, /P naming it, its caller on a
    tcp line of its own and dialled in: the doors and their callers."""
    env = dict(env, KAVRO_CONSOLE="none")
    doors = [Door(usered, os.path.join(game, n), "tcp", env, args=("/P" + os.path.join(game, n),), cwd=game)
             for n in nodes]
    return doors, [door.dial() for door in doors]
