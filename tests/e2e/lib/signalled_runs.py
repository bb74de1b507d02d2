"""A program run under strace and signalled as it enters each of its file system calls in
turn (strace's injection: the call goes on, the signal comes with its return), for what a
signal at any moment of a run leaves behind.

    calls(command, cwd, env)      the file system calls of one whole run, as (name, count)
    signalled_at(command, cwd, env, name, n, signal)
                                  the run with `signal` delivered as it enters its n-th call
                                  of that name: its exit status, negative for a signal, as
                                  strace takes the signal its program died of

The same for the scripts (tools.sh's kill_at_every_file_call), in the current directory with
the current environment:

    signalled_runs.py calls -- COMMAND...              one line "NAME COUNT" a call
    signalled_runs.py at NAME N SIGNAL -- COMMAND...   exits as the run did, as a shell
                                                       reports it (128 + the signal's number)
"""
import collections
import os
import signal as signals
import subprocess
import sys

FILE_CALLS = ("openat,open,creat,read,write,pwrite64,fsync,fdatasync,truncate,ftruncate,rename,renameat,"
              "renameat2,link,linkat,unlink,unlinkat")


def _strace(options, command, cwd, env):
    return subprocess.run(["strace", "-f", "-qq", "-e", "trace=" + FILE_CALLS] + options + ["--"] + command,
                          cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL, timeout=30)


def calls(command, cwd, env):
    trace = os.path.join(cwd, "..", "trace")
    _strace(["-o", trace], command, cwd, env)
    with open(trace) as f:
        names = [line.split(None, 1)[1].split("(", 1)[0] for line in f if "(" in line]
    os.remove(trace)
    return sorted(collections.Counter(names).items())


def signalled_at(command, cwd, env, name, n, signal):
    return _strace(["-o", "/dev/null", "-e", "inject=%s:signal=%s:when=%d" % (name, signal.name, n)], command, cwd,
                   env).returncode


def main(argv):
    split = argv.index("--")
    what, command = argv[1:split], argv[split + 1:]
    if what == ["calls"]:
        for name, count in calls(command, os.getcwd(), os.environ):
            print(name, count)
        return 0
    _, name, n, signal_name = what
    status = signalled_at(command, os.getcwd(), os.environ, name, int(n), signals.Signals["SIG" + signal_name])
    return 128 - status if status < 0 else status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
