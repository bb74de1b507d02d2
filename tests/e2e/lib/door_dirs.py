"""What the Python end-to-end tests and benchmarks set a door up with: a free loopback port
and a connection to the door listening there, and a directory of demo data called from a BBS through DOOR.SYS on COM1; what its users.dat
holds afterwards."""
import os
import socket
import subprocess
import time


def free_port():
    """A TCP port on loopback that nothing listens on right now."""
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def connect(port, seconds=15):
    """A connection to 127.0.0.1:port, trying again until the door listens there."""
    deadline = time.monotonic() + seconds
    while True:
        try:
            return socket.create_connection(("127.0.0.1", port), timeout=1)
        except OSError:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.05)


def make_door_dir(work, bin_dir, door_sys, name, cfg_lines=(), minutes=None, keys=False):
    """work/name with the demo data, BBSTYPE DOORSYS and cfg_lines at the end of kavro.cfg, and
    the DOOR.SYS door_sys with COM1 (and `minutes` left, if given); with keys, a FIFO d/keys
    for the sysop's keyboard."""
    d = os.path.join(work, name)
    os.mkdir(d)
    subprocess.run([os.path.join(bin_dir, "make_demo_data"), d], check=True, stdout=subprocess.DEVNULL)
    cfg = os.path.join(d, "kavro.cfg")
    text = open(cfg, "rb").read().replace(b"BBSTYPE LOCAL", b"BBSTYPE DOORSYS")
    for line in cfg_lines:
        text += line + b"\r\n"
    open(cfg, "wb").write(text)
    lines = open(door_sys, "rb").read().split(b"\r\n")
    lines[0] = b"COM1:"
    if minutes is not None:
        lines[17], lines[18] = b"%d" % (minutes * 60), b"%d" % minutes
    open(os.path.join(d, "DOOR.SYS"), "wb").write(b"\r\n".join(lines))
    if keys:
        os.mkfifo(os.path.join(d, "keys"))
    return d


def city_of_record(d, n):
    """The city of record n (from 1) of d/users.dat."""
    with open(os.path.join(d, "users.dat"), "rb") as f:
        record = f.read()[(n - 1) * 1070:n * 1070]
    return record[530:530 + record[529]].decode("cp437")


def records_of(d):
    """How many whole records d/users.dat holds, and whether it holds only whole ones."""
    size = os.path.getsize(os.path.join(d, "users.dat"))
    return size // 1070 if size % 1070 == 0 else None
