"""One run of usered with all four COM ports wired, and what each line's caller received.

    lines_table.py KIND BIN DIR CALL
        KIND fd: each of KAVRO_COM1..KAVRO_COM4 is fd:N, one end of a socket pair of its own
        that the door inherits; the test holds the other.
        KIND tcp: each is tcp:127.0.0.1:PORT,telnet on a free port, and a client connects
        to every one of them as soon as it listens.
        CALL is the run: "local" (DOOR.SYS names COM0:), "maintenance" (/F), or a port,
        "COM1" or "COM2", that DOOR.SYS names for the call. A local run and a maintenance
        run take Q from the FIFO DIR/keys (KAVRO_KEYBOARD), typed once every client is
        connected. The caller on the called port answers
        nothing; once the record screen has come (its last cursor move, ESC[13;56f) it
        types Q.
    Every byte each line's caller received until the door ended and the line closed goes
    to DIR/comN.bin, the door's exit code to DIR/exit (or "running" after 20 s).
"""
import os
import select
import socket
import subprocess
import sys
import time

from door_dirs import connect, free_port

SCREEN_DONE = b"\x1b[13;56f"
PORTS = 4


def main(kind, bin_dir, directory, call):
    env = dict(os.environ, KAVRO_CONSOLE="none", KAVRO_SCREEN_DUMP=os.path.join(directory, "final.dump"))
    callers, door_ends, ports = [], [], []
    for n in range(PORTS):
        if kind == "fd":
            ours, theirs = socket.socketpair()
            callers.append(ours)
            door_ends.append(theirs)
            env["KAVRO_COM%d" % (n + 1)] = "fd:%d" % theirs.fileno()
        else:
            ports.append(free_port())
            env["KAVRO_COM%d" % (n + 1)] = "tcp:127.0.0.1:%d,telnet" % ports[-1]
    args = [os.path.join(bin_dir, "usered")]
    if call == "maintenance":
        args.append("/F")
    keys = os.path.join(directory, "keys")
    if call in ("local", "maintenance"):
        os.mkfifo(keys)
        env["KAVRO_KEYBOARD"] = keys
    door = subprocess.Popen(args, cwd=directory, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=open(os.path.join(directory, "stderr"), "wb"),
                            pass_fds=[s.fileno() for s in door_ends])
    for s in door_ends:
        s.close()
    callers += [connect(port, 10) for port in ports]
    if call in ("local", "maintenance"):
        with open(keys, "wb") as f:
            f.write(b"Q")

    called = int(call[3:]) - 1 if call.startswith("COM") else None
    received = [bytearray() for _ in range(PORTS)]
    open_lines = set(range(PORTS))
    typed = False
    deadline = time.monotonic() + 20
    while open_lines and time.monotonic() < deadline:
        ready = select.select([callers[n] for n in open_lines], [], [], 0.2)[0]
        for n in list(open_lines):
            if callers[n] not in ready:
                continue
            try:
                data = callers[n].recv(65536)
            except ConnectionResetError:
                data = b""
            if not data:
                open_lines.discard(n)
                continue
            received[n] += data
        if called is not None and not typed and SCREEN_DONE in received[called]:
            callers[called].sendall(b"Q")
            typed = True
    try:
        code = str(door.wait(max(0.1, deadline - time.monotonic())))
    except subprocess.TimeoutExpired:
        code = "running"
        door.kill()
        door.wait()
    for n in range(PORTS):
        with open(os.path.join(directory, "com%d.bin" % (n + 1)), "wb") as f:
            f.write(received[n])
        callers[n].close()
    with open(os.path.join(directory, "exit"), "w") as f:
        f.write(code + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:5]))
