"""Nobody outside the BBS can hold up its programs: a holder with read-only access to a
users.dat of mode 0644 (a descriptor this test opens O_RDONLY, or user nobody in a child of
its own) takes an open file description read lock on the use byte, the records' bytes or the
whole file, and maint /D60, convert, a delete and a field edit each go through as if nobody
held anything. A node stopped (SIGSTOP) while it holds a record's lock costs another node's
caller only that edit: the in-use line after the lock wait, the door goes on and ends with
exit code 0 at Q, and the stopped node finishes its own edit once it goes on.
"""
import fcntl
import os
import pwd
import shutil
import signal
import struct
import subprocess
import sys
import time

import pytest

from door_dirs import city_of_record, records_of
from doors import Door, nodes_on_tcp
from file_locks import lock_file, locks_become

USE_BYTE = 1 << 40
SHAPES = {"use-byte": (USE_BYTE, 1), "records": (0, USE_BYTE), "whole-file": (0, 0)}
F_OFD_SETLK = getattr(fcntl, "F_OFD_SETLK", 37)
LOCK_WAIT = "2"
IN_USE = b"That record is in use on another node; try again."

# The holder as another account runs it: its lock had, it says so and holds until stdin ends.
HOLDER = """
import fcntl, os, struct, sys
fd = os.open("users.dat", os.O_RDONLY)
fcntl.fcntl(fd, %d, struct.pack("hhqqi", fcntl.F_RDLCK, os.SEEK_SET, int(sys.argv[1]), int(sys.argv[2]), 0))
print("held", flush=True)
sys.stdin.read()
""" % F_OFD_SETLK


def read_lock(start, length):
    return struct.pack("hhqqi", fcntl.F_RDLCK, os.SEEK_SET, start, length, 0)


class ReadOnlyDescriptor:
    """This test's own descriptor, opened read-only, holding the read lock."""

    def __init__(self, game, start, length):
        self.fd = os.open(os.path.join(game, "users.dat"), os.O_RDONLY)
        fcntl.fcntl(self.fd, F_OFD_SETLK, read_lock(start, length))

    def close(self):
        os.close(self.fd)


def as_nobody():
    nobody = pwd.getpwnam("nobody")
    os.setgroups([])
    os.setgid(nobody.pw_gid)
    os.setuid(nobody.pw_uid)


def maint_nobody_may_run(work, bin_dir):
    """maint copied into work (mode 0755): the build may lie where nobody cannot reach it, as
    in a clone under a directory of mode 0700."""
    os.makedirs(os.path.join(work, "bin"), exist_ok=True)
    return shutil.copy(os.path.join(bin_dir, "maint"), os.path.join(work, "bin", "maint"))


class Nobody:
    """User nobody, who may read users.dat and nothing more, holding the read lock."""

    def __init__(self, game, start, length):
        self.process = subprocess.Popen([sys.executable, "-c", HOLDER, str(start), str(length)], cwd=game,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, preexec_fn=as_nobody)
        assert self.process.stdout.readline() == b"held\n", "nobody holds the lock"

    def close(self):
        self.process.stdin.close()
        self.process.wait(10)


HOLDERS = {"read-only-descriptor": ReadOnlyDescriptor, "user-nobody": Nobody}


def game_for(work, bin_dir, door_dir, program):
    """A game directory anyone may read, users.dat mode 0644 and root's, for the program."""
    os.chmod(work, 0o755)
    if program == "convert":
        game = os.path.join(work, "old-game")
        os.mkdir(game)
        subprocess.run([os.path.join(bin_dir, "make_demo_data"), "--old", game], check=True,
                       stdout=subprocess.DEVNULL)
    else:
        game = door_dir("game")
    os.chmod(game, 0o755)
    os.chmod(os.path.join(game, "users.dat"), 0o644)
    return game


def run_tool(bin_dir, game, env, program):
    arguments = ["/D60"] if program == "maint" else []
    done = subprocess.run([os.path.join(bin_dir, program)] + arguments, cwd=game, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=15, env=dict(env, KAVRO_CONSOLE="none"))
    assert (done.returncode, done.stderr) == (0, b"")
    return done.stdout.decode()


def run_maint(bin_dir, game, env, started):
    before = records_of(game)
    said = run_tool(bin_dir, game, env, "maint")
    removed = before - (records_of(game) if os.path.exists(os.path.join(game, "users.dat")) else 0)
    assert said.endswith("removed %d of %d players, %d stay\n" % (removed, before, before - removed)), said


def run_convert(bin_dir, game, env, started):
    said = run_tool(bin_dir, game, env, "convert")
    assert said == "users.dat converted to the current layout, players: 12; the previous file is old.dat\n"
    assert (records_of(game), os.path.getsize(os.path.join(game, "old.dat"))) == (12, 12 * 1066)


def door_on(usered, game, env, started):
    door = Door(usered, game, "tcp", dict(env, KAVRO_CONSOLE="none"))
    started.append(door.process)
    caller = door.dial()
    caller.expect_exact(b"RECORD NUMBER 1 OF 12", timeout=15)
    return door, caller


def quit_door(door, caller):
    caller.send(b"q")
    caller.until_closed()
    assert door.exit_code() == 0


def run_delete(usered, game, env, started):
    door, caller = door_on(usered, game, env, started)
    caller.send(b"x")
    caller.expect_exact(b"Are you sure you want to delete this record?")
    caller.send(b"y")
    caller.expect_exact(b"RECORD NUMBER 1 OF 11")
    quit_door(door, caller)
    assert records_of(game) == 11


def run_field_edit(usered, game, env, started):
    door, caller = door_on(usered, game, env, started)
    caller.send(b"g")
    caller.expect_exact(b"What city is this user calling from : ")
    caller.send(b"Fargo\r")
    caller.expect_exact(b"RECORD NUMBER 1 OF 12")
    assert city_of_record(game, 1) == "Fargo"
    quit_door(door, caller)


RUNS = {"maint": run_maint, "convert": run_convert, "delete": run_delete, "field-edit": run_field_edit}


@pytest.mark.parametrize("run", RUNS)
@pytest.mark.parametrize("shape", SHAPES)
@pytest.mark.parametrize("holder", HOLDERS)
def test_a_reader_holding_a_lock_holds_up_nobody(holder, shape, run, work, bin_dir, usered, door_dir, clean_env,
                                                  started):
    game = game_for(work, bin_dir, door_dir, "convert" if run == "convert" else "door")
    held = HOLDERS[holder](game, *SHAPES[shape])
    try:
        # A wait would run out in 2 s and show as exit code 32 or the in-use line.
        RUNS[run](bin_dir if run in ("maint", "convert") else usered, game, dict(clean_env, KAVRO_LOCK_WAIT=LOCK_WAIT),
                  started)
    finally:
        held.close()
    assert oct(os.stat(lock_file(os.path.join(game, "users.dat"))).st_mode & 0o7777) == oct(0o600), \
        "only users.dat's owner may open the lock file"


def status(pid, field):
    with open("/proc/%d/status" % pid) as f:
        return next(line.split(":", 1)[1].strip() for line in f if line.startswith(field + ":"))


def traced(pid, seconds=10):
    """Until strace has attached to pid (AssertionError after seconds)."""
    deadline = time.monotonic() + seconds
    while status(pid, "TracerPid") == "0":
        assert time.monotonic() < deadline, "strace did not attach"
        time.sleep(0.05)


def test_a_node_stopped_holding_a_record_costs_the_other_node_only_that_edit(two_node_game, usered, clean_env,
                                                                             started):
    game = two_node_game
    users_dat = os.path.join(game, "users.dat")
    doors, (one, two) = nodes_on_tcp(usered, game, ("node1", "node2"), dict(clean_env, KAVRO_LOCK_WAIT="1"))
    started.extend(door.process for door in doors)
    for caller in (one, two):
        caller.expect_exact(b"RECORD NUMBER 1 OF 12", timeout=15)
    # Node 1 is stopped by the signal that strace sends as its edit takes the record's lock,
    # the first lock it asks for once it is up.
    one.send(b"g")
    one.expect_exact(b"What city is this user calling from : ")
    tracer = subprocess.Popen(["strace", "-qq", "-o", "/dev/null", "-p", str(doors[0].process.pid), "-e",
                               "trace=fcntl", "-e", "inject=fcntl:signal=SIGSTOP:when=1"])
    started.append(tracer)
    traced(doors[0].process.pid)
    one.send(b"Fargo\r")
    locks_become(users_dat, ["READ use", "READ use", "WRITE 0-1069"])
    assert status(doors[0].process.pid, "State")[0] in "Tt", "node 1 is stopped"

    two.send(b"g")
    two.expect_exact(b"What city is this user calling from : ")
    two.send(b"Minot\r")
    two.expect_exact(IN_USE, timeout=10)
    two.expect_exact(b"PAUSE")
    assert city_of_record(game, 1) != "Minot", "nothing changed"
    two.send(b" ")
    two.expect_exact(b"RECORD NUMBER 1 OF 12")
    two.send(b"q")
    two.until_closed()
    assert doors[1].exit_code() == 0

    os.kill(doors[0].process.pid, signal.SIGCONT)
    one.expect_exact(b"RECORD NUMBER 1 OF 12")
    assert city_of_record(game, 1) == "Fargo"
    one.send(b"q")
    one.until_closed()
    assert doors[0].exit_code() == 0
    tracer.wait(10)


def chown_tree(path, account):
    for d, _, files in os.walk(path):
        for name in [d] + [os.path.join(d, f) for f in files]:
            os.chown(name, account.pw_uid, account.pw_gid)


# What stands in the lock file's place, made in the game directory, and why it is refused.
REFUSED = {
    "symbolic-link": (lambda lock: os.symlink("elsewhere.dat", lock), "a symbolic link, which is not followed"),
    "fifo": (lambda lock: os.mkfifo(lock, 0o600), "not a regular file"),
    # root's, open to all, in a game directory of nobody's: nobody cannot put it right.
    "open-to-outsiders": (lambda lock: (open(lock, "w").close(), os.chmod(lock, 0o666)),
                          "users who may not write the file it locks may open it"),
}


@pytest.mark.parametrize("case", REFUSED)
def test_a_lock_file_others_could_hold_is_refused_naming_it_and_why(case, work, bin_dir, clean_env):
    make, why = REFUSED[case]
    os.chmod(work, 0o755)
    game = os.path.join(work, "game")
    os.mkdir(game)
    subprocess.run([os.path.join(bin_dir, "make_demo_data"), game], check=True, stdout=subprocess.DEVNULL)
    runs_as = None
    if case == "open-to-outsiders":
        chown_tree(game, pwd.getpwnam("nobody"))
        runs_as = as_nobody
    users_dat, lock = os.path.join(game, "users.dat"), lock_file(os.path.join(game, "users.dat"))
    make(lock)
    with open(users_dat, "rb") as f:
        before = f.read()
    done = subprocess.run([maint_nobody_may_run(work, bin_dir), "/D60"], cwd=game, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=15, preexec_fn=runs_as,
                          env=dict(clean_env, KAVRO_CONSOLE="none", KAVRO_LOCK_WAIT=LOCK_WAIT))
    assert done.returncode == 5
    said = done.stderr.decode().splitlines()
    assert len(said) == 1 and said[0].endswith(
        " maint: Runtime error 5: file access denied (%s, the lock file of %s: %s); check the game directory's "
        "files, their permissions and the disk" % (lock, users_dat, why)), said
    with open(users_dat, "rb") as f:
        assert f.read() == before, "nothing changed"
    assert not os.path.exists(os.path.join(game, "elsewhere.dat")), "no link followed"


def test_a_lock_file_root_makes_is_users_dats_owners_and_groups(work, bin_dir, clean_env):
    os.chmod(work, 0o755)
    game = os.path.join(work, "game")
    os.mkdir(game)
    subprocess.run([os.path.join(bin_dir, "make_demo_data"), game], check=True, stdout=subprocess.DEVNULL)
    nobody = pwd.getpwnam("nobody")
    chown_tree(game, nobody)
    env = dict(clean_env, KAVRO_CONSOLE="none", KAVRO_LOCK_WAIT=LOCK_WAIT)
    # root looks first, then the account the doors run as purges.
    maint = maint_nobody_may_run(work, bin_dir)
    for runs_as, argument in ((None, "--dry-run"), (as_nobody, "/D60")):
        done = subprocess.run([maint, argument], cwd=game, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=15, preexec_fn=runs_as, env=env)
        assert (done.returncode, done.stderr) == (0, b"")
        st = os.stat(lock_file(os.path.join(game, "users.dat")))
        assert (st.st_uid, st.st_gid, oct(st.st_mode & 0o7777)) == (nobody.pw_uid, nobody.pw_gid, oct(0o660))
    assert not os.path.exists(os.path.join(game, "users.dat")), "nobody's purge removed the demo's players"
