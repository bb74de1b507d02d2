"""The locks of a file as the kernel lists them in /proc/locks, for the test modules of
programs that share users.dat. The programs take them on the file's lock file beside it
(users.lck for users.dat), never on the file itself."""
import os
import time

# The byte at 2^40 whose lock holds the file in use.
USE_BYTE = str(1 << 40)


def lock_file(path):
    """The lock file that carries path's locks: its extension replaced by .lck."""
    return os.path.splitext(path)[0] + ".lck"


def locks(path):
    """The locks of path, on its lock file's inode, one "KIND RANGE" each (READ or WRITE;
    RANGE "use" for the use byte, else FIRST-LAST), sorted; none when there is no lock file."""
    if not os.path.exists(lock_file(path)):
        return []
    st = os.stat(lock_file(path))
    key = "%02x:%02x:%d" % (os.major(st.st_dev), os.minor(st.st_dev), st.st_ino)
    found = []
    with open("/proc/locks") as f:
        # A line: "N: OFDLCK ADVISORY READ PID DEV:INODE FIRST LAST"; waiters have "->" after N.
        for fields in (line.split() for line in f):
            if fields[1] != "->" and fields[5] == key:
                whole = fields[6] == fields[7] == USE_BYTE
                found.append("%s %s" % (fields[3], "use" if whole else fields[6] + "-" + fields[7]))
    return sorted(found)


def locks_become(path, wanted, seconds=10):
    """Until locks(path) is wanted (AssertionError after seconds)."""
    deadline = time.monotonic() + seconds
    while locks(path) != wanted:
        if time.monotonic() > deadline:
            raise AssertionError("locks on %s: %r, not %r" % (path, locks(path), wanted))
        time.sleep(0.05)
