"""The sysop's terminal for the test modules: a program started by pexpect on a pty of its
own (for usered, its console), the pty's output shown by pyte as a person sees the screen.
Every wait is for what the screen shows or for the program's end, with a deadline."""
import codecs
import time

import pexpect
import pyte

import status_row
import sysop_stream


class SysopTerminal:
    def __init__(self, argv, cwd, env, columns=80, rows=25):
        env = dict(env, TERM=env.get("TERM", "xterm-256color"))
        self.program = pexpect.spawn(argv[0], argv[1:], cwd=cwd, env=env, dimensions=(rows, columns))
        self.screen = pyte.Screen(columns, rows)
        self.stream = pyte.Stream(self.screen)
        self.decoder = codecs.getincrementaldecoder("utf-8")("replace")
        self.shown = []  # everything drawn, for showed_at_once
        self.ended = False

    def row(self, n):
        """Row n (from 1) as it shows now."""
        return self.screen.display[n - 1]

    def _take(self, seconds):
        if self.ended:
            return
        try:
            data = self.program.read_nonblocking(65536, seconds)
        except pexpect.TIMEOUT:
            return
        except pexpect.EOF:
            self.ended = True
            return
        text = self.decoder.decode(data)
        self.shown.append(text)
        self.stream.feed(text)

    def wait_until(self, condition, what, seconds=10):
        """Until condition() holds for what the screen shows (AssertionError after seconds)."""
        deadline = time.monotonic() + seconds
        while not condition():
            left = deadline - time.monotonic()
            if left <= 0 or self.ended:
                raise AssertionError("the sysop's screen never showed %s; it shows:\n%s"
                                     % (what, "\n".join(r.rstrip() for r in self.screen.display)))
            self._take(min(left, 0.2))

    def wait_shows(self, text, seconds=10):
        self.wait_until(lambda: any(text in r for r in self.screen.display), repr(text), seconds)

    def wait_door_is_up(self, node=None, seconds=10):
        """Until the bottom row is the status row of a door that is up (status_row.py)."""
        self.wait_until(lambda: status_row.is_up(self.row(self.screen.lines), node),
                        "the status row of a door that is up", seconds)

    def showed_at_once(self, *texts):
        """Whether some state of the screen so far showed every text, each on a row of its
        own (sysop_stream.py): a screen drawn and replaced within a moment counts too."""
        closest = sysop_stream.showed_at_once("".join(self.shown), texts)
        assert closest is None, "the sysop's screen never showed all of %r at once; closest:\n%s" % (
            texts, "\n".join(r.rstrip() for r in closest))
        return True

    def type(self, keys):
        self.program.send(keys)

    def exit_code(self, seconds=10):
        """The program's exit code once it has ended (AssertionError after seconds)."""
        deadline = time.monotonic() + seconds
        while not self.ended and time.monotonic() < deadline:
            self._take(0.2)
        if not self.ended:
            raise AssertionError("the program still runs after %d s" % seconds)
        self.program.wait()
        return self.program.exitstatus

    def close(self):
        if self.program.isalive():
            self.program.terminate(force=True)
