"""A terminal program (telnet, picocom) as the caller, in an 80x25 pane of a tmux server of
its own: keys are typed with send-keys, and what the program writes to its terminal, which
pipe-pane keeps in a file, is read with pexpect as it grows."""
import os
import subprocess
import time

from pexpect import popen_spawn

import tmux_screen

KEYS = {0x0D: "Enter", 0x7F: "BSpace", 0x08: "C-h", 0x1B: "Escape"}


class TmuxClient:
    def __init__(self, server, command, cwd, timeout=5):
        self.server = server
        self.raw = os.path.join(cwd, "client.raw")
        go = os.path.join(cwd, "client.go")
        self.tmux("new-session", "-d", "-x", "80", "-y", "25", "-s", "caller",
                  "cd '%s' && while [ ! -e '%s' ]; do sleep 0.05; done; exec %s" % (cwd, go, command))
        self.tmux("pipe-pane", "-t", "caller", "cat > '%s'" % self.raw)
        open(go, "w").close()
        deadline = time.monotonic() + 10
        while not os.path.exists(self.raw):  # pipe-pane's cat makes it as it starts
            assert time.monotonic() < deadline, "pipe-pane never started"
            time.sleep(0.01)
        self.shown = popen_spawn.PopenSpawn(["tail", "-c", "+1", "-f", self.raw], timeout=timeout)

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.server, "-f", "/dev/null", *args], check=True,
                              capture_output=True).stdout

    def expect_exact(self, text, timeout=-1):
        """Until the program has written text since the last expect (pexpect.TIMEOUT)."""
        return self.shown.expect_exact(text, timeout=timeout)

    def send(self, data):
        """Types the bytes: CR, DEL, BS and ESC as their keys, the rest as they are."""
        literal = bytearray()
        for byte in data:
            if byte in KEYS:
                if literal:
                    self.tmux("send-keys", "-t", "caller", "-l", literal.decode("latin-1"))
                    literal.clear()
                self.tmux("send-keys", "-t", "caller", KEYS[byte])
            else:
                literal.append(byte)
        if literal:
            self.tmux("send-keys", "-t", "caller", "-l", literal.decode("latin-1"))

    def keys(self, *names):
        self.tmux("send-keys", "-t", "caller", *names)

    def written(self):
        """Everything the program has written to its terminal."""
        with open(self.raw, "rb") as f:
            return f.read()

    def pane(self):
        """The pane as tmux_screen cells, and its cursor (1-based)."""
        capture = self.raw + ".pane"
        with open(capture, "wb") as f:
            f.write(self.tmux("capture-pane", "-e", "-p", "-t", "caller"))
        x, y = self.tmux("display-message", "-p", "-t", "caller", "#{cursor_x} #{cursor_y}").split()
        return tmux_screen.parse(capture), (int(x) + 1, int(y) + 1)

    def pane_once_at(self, cursor, seconds=5):
        """The pane once its cursor stands at `cursor`: it has drawn what came before."""
        deadline = time.monotonic() + seconds
        while True:
            pane, at = self.pane()
            if at == cursor or time.monotonic() > deadline:
                return pane, at
            time.sleep(0.02)

    def close(self):
        self.shown.kill(9)
        self.shown.wait()
        subprocess.run(["tmux", "-L", self.server, "kill-server"], capture_output=True)
