"""KAVRO_LOG naming what no program may append to or wait on: a FIFO without a reader (whose
open would block for good), a symbolic link that another user put in a sticky directory open
to all (/tmp, where that user would choose the file appended to), a directory, a device
(/dev/full, where every write fails) and a file the program may not write. A refused start
ends as it would without a log, with exit code 2 and its line, well within the deadline,
and standard error says once, in one more line, why the log was not written; the log's
target is left as it was."""
import os
import stat
import subprocess

import pytest

NOBODY = 65534


def fifo(work):
    path = os.path.join(work, "log.fifo")
    os.mkfifo(path)
    return path


def link_of_another_user(work):
    shared = os.path.join(work, "shared")
    os.mkdir(shared)
    os.chmod(shared, 0o1777)
    link = os.path.join(shared, "failures.log")
    os.symlink(os.path.join(work, "chosen-by-them"), link)
    os.lchown(link, NOBODY, NOBODY)
    return link


def unwritable_file(work):
    path = os.path.join(work, "failures.log")
    with open(path, "w") as f:
        f.write("an earlier line\n")
    os.chmod(path, 0o444)
    return path


# Each target: how it is made, why the log says it cannot be used, and who runs the program
# (nobody, for whom the file is unwritable even when the test runs as root).
TARGETS = {
    "fifo-without-a-reader": (fifo, "a FIFO, not a file", None),
    "link-of-another-user-in-a-sticky-directory": (
        link_of_another_user, "a symbolic link that another user made in {work}/shared, which anyone may write; "
        "not followed", None),
    "directory": (lambda work: work, "a directory, not a file", None),
    "dev-full": (lambda work: "/dev/full", "a device, not a file", None),
    "unwritable-file": (unwritable_file, "Permission denied", NOBODY),
}


@pytest.mark.parametrize("target", TARGETS)
def test_a_log_that_cannot_be_used_costs_one_line_and_no_time(target, work, bin_dir, clean_env):
    make, why, user = TARGETS[target]
    if os.geteuid() != 0:
        if target.startswith("link"):
            pytest.skip("a link that another user owns needs root to make")
        user = None  # the file is unwritable for this user already
    os.chmod(work, 0o755)  # for nobody
    log = make(work)
    before = os.lstat(log)
    env = dict(clean_env, KAVRO_CONSOLE="none", KAVRO_VIDEO="ega", KAVRO_LOG=log)
    run_as = ["setpriv", "--reuid=%d" % user, "--regid=%d" % user, "--clear-groups"] if user is not None else []
    # The deadline is the failure: an open that waits for the FIFO's reader never returns.
    done = subprocess.run(run_as + [os.path.join(bin_dir, "usered")], cwd=work, env=env,
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=3)
    assert done.returncode == 2
    said = done.stderr.decode().splitlines()
    assert len(said) == 2, said
    assert said[0].endswith(' usered: KAVRO_VIDEO: "ega" is not one of vga|vga-mono|cga|mda'), said
    assert said[1] == "KAVRO_LOG: cannot open %s: %s" % (log, why.format(work=work)), said
    after = os.lstat(log)
    assert (after.st_mode, after.st_size, after.st_mtime_ns) == (before.st_mode, before.st_size, before.st_mtime_ns)
    assert not os.path.exists(os.path.join(work, "chosen-by-them")), "nothing made where the link points"
    if stat.S_ISREG(before.st_mode):
        with open(log) as f:
            assert f.read() == "an earlier line\n"
