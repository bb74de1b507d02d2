#!/usr/bin/env bash
# No wait of the door outlives its caller. In every state a caller can leave it waiting in
# (the record screen's command prompt, a line entry, the date entry, a choice question, the
# [PAUSE] prompt, the RIP check, the sysop's chat), on a TCP line and on a pty that is the
# door's standard I/O: the caller hanging up, SIGHUP and SIGTERM each end the door within
# a second, through its carrier-lost path ("Carrier Dropped, returning to BBS." on the
# sysop's screen, exit code 0), and users.dat stays byte for byte as it was.
source "$(dirname "$0")/lib/common.sh"
source "$lib/door.sh"

"$python" - "$bin" "$work" "$lib" "$fixtures/DOOR.SYS.com4-short.crlf" <<'PY' || fail "a wait outlived its caller"
import concurrent.futures, os, signal, socket, subprocess, sys, time

bin_dir, work, lib, door_sys = sys.argv[1:5]
sys.path.insert(0, lib)
from caller import Caller, Launch
from door_dirs import free_port, make_door_dir

F2 = b"\x00\x3c"
STATES = {
    # name: the caller's steps there (send, expect), the sysop's key if any
    "record": [],
    "line": [(b"g", b"What city is this user calling from : ")],
    "date": [(b"d", b"  /  /")],
    "choice": [(b"h", b"F = Female")],
    "pause": [(b",", b"PAUSE")],
    "chat": [(None, b"The SYSOP wants to chat with you.")],
    "rip": None,
}
ENDINGS = ("hang-up", "HUP", "TERM")


def door_dir(name):
    return make_door_dir(work, bin_dir, door_sys, name, keys=True)


def start(kind, d):
    """The door and its caller; the sysop's keyboard is the FIFO d/keys."""
    env = dict(os.environ, KAVRO_KEYBOARD=os.path.join(d, "keys"))
    if kind == "stdio":
        os.environ["KAVRO_KEYBOARD"] = env["KAVRO_KEYBOARD"]  # Launch passes the environment on
        launch = Launch("stdio", bin_dir, d, telnet=False)
        return launch.door, launch.caller
    port = free_port()
    env.update(KAVRO_CONSOLE="none", KAVRO_COM1="tcp:127.0.0.1:%d" % port,
               KAVRO_SCREEN_DUMP=os.path.join(d, "final.dump"))
    door = subprocess.Popen([os.path.join(bin_dir, "usered")], cwd=d, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=open(os.path.join(d, "stderr"), "wb"))
    return door, Caller(port)


def one_run(kind, state, ending):
    name = "%s-%s-%s" % (kind, state, ending)
    d = door_dir(name)
    before = open(os.path.join(d, "users.dat"), "rb").read()
    # Held open both ways before the door opens it, so that neither side blocks.
    keys = os.open(os.path.join(d, "keys"), os.O_RDWR)
    door, caller = start(kind, d)
    try:
        if STATES[state] is None:
            if not caller.expect(b"\x1b[!", 15):
                return name + ": no RIP query"
        else:
            if not caller.expect(b"RECORD NUMBER 1 OF 12", 15):
                return name + ": no record screen"
            for send, expect in STATES[state]:
                if send is None:
                    os.write(keys, F2)
                else:
                    caller.send(send)
                if not caller.expect(expect):
                    return name + ": never reached %r" % expect
        caller.pause(0.3)  # settled in the wait
        ended = time.monotonic()
        if ending == "hang-up":
            caller.hang_up()
        else:
            door.send_signal(getattr(signal, "SIG" + ending))
        try:
            code = door.wait(10)
        except subprocess.TimeoutExpired:
            door.kill()
            return name + ": still running 10 s after the end of the call"
        took = time.monotonic() - ended
        dump = open(os.path.join(d, "final.dump"), "rb").read().decode("utf-8", "replace")
        problems = []
        if code != 0:
            problems.append("exit code %d" % code)
        if took > 1.0:
            problems.append("took %.2f s" % took)
        if "Carrier Dropped, returning to BBS." not in dump:
            problems.append("no carrier-lost message")
        if open(os.path.join(d, "users.dat"), "rb").read() != before:
            problems.append("users.dat changed")
        return name + ": " + ", ".join(problems) if problems else None
    finally:
        os.close(keys)
        if door.poll() is None:
            door.kill()


runs = [(k, s, e) for k in ("tcp", "stdio") for s in STATES for e in ENDINGS]
failed = 0
# The doors spend their time waiting: several at once keep the table short.
with concurrent.futures.ThreadPoolExecutor(max_workers=6) as pool:
    for (k, s, e), problem in zip(runs, pool.map(lambda r: one_run(*r), runs)):
        if problem:
            failed += 1
            print("FAIL: " + problem)
        else:
            print("ok: %s line, %s, %s: carrier-lost path within 1 s, exit 0, users.dat unchanged" % (k, s, e))
sys.exit(1 if failed else 0)
PY
finish
