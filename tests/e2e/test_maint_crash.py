"""maint killed with SIGKILL as it enters each of its file system calls in turn (strace's
injection, signalled_runs.py): the user file is always whole, as it was or as the purge makes
it, so no player is ever lost or doubled."""
import os
import shutil
import signal

import pytest

import signalled_runs
import user_file

# case: the players, what a killed run may leave besides the old file, and the calls among
# the kills that the case is about
CASES = {
    # Half the players go: the old file or the new one, whatever the moment.
    "half-go": (("Stays1=0", "Goes1=90", "Stays2=10", "Goes2=400", "Stays3=30", "Goes3=31"), "the new file",
                {"rename", "renameat", "renameat2", "fsync"}, 4),
    # Everyone goes: the old file whole, or none at all.
    "all-go": (("Goes1=100", "Goes2=200"), "no file", {"unlink", "unlinkat"}, 2),
}


@pytest.mark.parametrize("case", CASES)
def test_a_kill_at_any_file_call_leaves_the_user_file_whole(case, work, bin_dir, clean_env):
    if shutil.which("strace") is None:
        pytest.fail("strace is needed (scripts/install-deps.sh)")
    players, other_outcome, key_calls, key_kills = CASES[case]
    original = os.path.join(work, "users.orig")
    user_file.dated(original, players)
    with open(original, "rb") as f:
        before = f.read()
    command = [os.path.join(bin_dir, "maint"), "/D30"]
    env = dict(clean_env, KAVRO_CONSOLE="none")
    run_dir = os.path.join(work, "run")
    users = os.path.join(run_dir, "users.dat")

    def fresh():
        shutil.rmtree(run_dir, ignore_errors=True)
        os.mkdir(run_dir)
        shutil.copy(original, users)

    def now():
        if not os.path.exists(users):
            return None
        with open(users, "rb") as f:
            return f.read()

    fresh()
    file_calls = signalled_runs.calls(command, run_dir, env)
    after = now()
    if other_outcome == "no file":
        assert after is None, "the uninterrupted purge removes the user file"
    else:
        assert len(after) == 3 * user_file.NEW, "the uninterrupted purge keeps three of six"
    killed_at = []
    for name, count in file_calls:
        for n in range(1, count + 1):
            fresh()
            status = signalled_runs.signalled_at(command, run_dir, env, name, n, signal.SIGKILL)
            assert status == -signal.SIGKILL, "maint was not killed at %s #%d (exit status %d)" % (name, n, status)
            killed_at.append(name)
            assert now() in (before, after), "killed at %s #%d: users.dat is neither the old file nor %s (%s)" % (
                name, n, other_outcome, sorted(os.listdir(run_dir)))
    assert len(killed_at) > 10
    assert sum(name in key_calls for name in killed_at) >= key_kills, "among them %s" % sorted(key_calls)
