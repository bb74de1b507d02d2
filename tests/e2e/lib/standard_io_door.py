"""usered started with standard input and output a socket or pipes, as inetd or a BBS's
socat EXEC starts a door, the sysop's screen left to its default.

    standard_io_door.py KIND BIN DIR SECONDS
        KIND socket: standard input and output are one end of a socket pair; the test holds
        the other. KIND pipe: standard input is a pipe the test holds open without writing,
        standard output a pipe it reads. KAVRO_COM1 is stdio. The door runs in DIR; its
        standard error goes to DIR/stderr, what reached the other end to DIR/received.bin,
        and its exit code, or "running" when it has not ended within SECONDS (it is killed
        then), to DIR/exit.
"""
import os
import select
import socket
import subprocess
import sys
import time


def main(kind, bin_dir, directory, seconds):
    env = dict(os.environ, KAVRO_COM1="stdio")
    env.pop("KAVRO_CONSOLE", None)
    if kind == "socket":
        ours, theirs = socket.socketpair()
        door_in = door_out = theirs.fileno()
        reader, keep = ours.fileno(), [ours]
    else:
        keys_read, keys_write = os.pipe()
        screen_read, screen_write = os.pipe()
        door_in, door_out = keys_read, screen_write
        reader, keep = screen_read, [keys_write]
    with open(os.path.join(directory, "stderr"), "wb") as err:
        door = subprocess.Popen([os.path.join(bin_dir, "usered")], cwd=directory, env=env, stdin=door_in,
                                stdout=door_out, stderr=err)
    if kind == "socket":
        theirs.close()
    else:
        os.close(keys_read)
        os.close(screen_write)
    received = bytearray()
    deadline = time.monotonic() + seconds
    code = None
    while code is None and time.monotonic() < deadline:
        if select.select([reader], [], [], 0.05)[0]:
            received += os.read(reader, 65536)
        code = door.poll()
    if code is None:
        door.kill()
        door.wait()
    with open(os.path.join(directory, "received.bin"), "wb") as f:
        f.write(received)
    with open(os.path.join(directory, "exit"), "w") as f:
        f.write("running\n" if code is None else "%d\n" % code)
    del keep
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4])))
