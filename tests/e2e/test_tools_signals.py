"""maint and convert ended by SIGINT, SIGTERM or SIGHUP at every moment of a run: the signal
is delivered as the program enters each of its file system calls in turn (strace's
injection, signalled_runs.py). Every such run ends by the signal (a shell reports 128 + its
number), leaves no temporary file (Temp.Dat, newuser.dat) and a users.dat that is whole: the
file as it was, or as the run makes it."""
import os
import shutil
import signal
import subprocess

import pytest

import signalled_runs

LIB = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib")
TEMPORARY = {"maint": "temp.dat", "convert": "newuser.dat"}


def user_file(path, *arguments):
    subprocess.run(["python3", os.path.join(LIB, "user_file.py"), arguments[0], path] + list(arguments[1:]),
                   check=True)


@pytest.mark.parametrize("signal_number", [signal.SIGINT, signal.SIGTERM, signal.SIGHUP],
                         ids=lambda s: signal.Signals(s).name)
@pytest.mark.parametrize("program", ["maint", "convert"])
def test_a_signal_at_any_file_call_leaves_no_temporary_file(program, signal_number, work, bin_dir, clean_env):
    if shutil.which("strace") is None:
        pytest.fail("strace is needed (scripts/install-deps.sh)")
    original = os.path.join(work, "users.orig")
    if program == "maint":
        user_file(original, "dated", "Stays1=0", "Goes1=90", "Stays2=10", "Goes2=400", "Stays3=30", "Goes3=31")
        command = [os.path.join(bin_dir, "maint"), "/D30"]
    else:
        user_file(original, "make", "old", "6")
        command = [os.path.join(bin_dir, "convert")]
    with open(original, "rb") as f:
        before = f.read()
    env = dict(clean_env, KAVRO_CONSOLE="none")
    run_dir = os.path.join(work, "run")

    def fresh():
        shutil.rmtree(run_dir, ignore_errors=True)
        os.mkdir(run_dir)
        shutil.copy(original, os.path.join(run_dir, "users.dat"))

    fresh()
    file_calls = signalled_runs.calls(command, run_dir, env)
    with open(os.path.join(run_dir, "users.dat"), "rb") as f:
        after = f.read()
    assert after != before, "the run without a signal changes users.dat"
    signalled = 0
    for name, count in file_calls:
        for n in range(1, count + 1):
            fresh()
            status = signalled_runs.signalled_at(command, run_dir, env, name, n, signal.Signals(signal_number))
            where = "%s at %s #%d" % (signal.Signals(signal_number).name, name, n)
            assert status == -signal_number, "%s: the signal did not end it (exit status %d)" % (where, status)
            signalled += 1
            left = sorted(os.listdir(run_dir))
            assert TEMPORARY[program] not in [e.lower() for e in left], "%s left %s" % (where, left)
            with open(os.path.join(run_dir, "users.dat"), "rb") as f:
                now = f.read()
            assert now in (before, after), "%s: users.dat is %d bytes, neither file" % (where, len(now))
    assert signalled > 10 and any(name.startswith("rename") for name, _ in file_calls)
