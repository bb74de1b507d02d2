#!/usr/bin/env bash
# usered's two passes through a whole user file of 32,767 players (35 MB), against the floor
# of what each does, measured on the same file in the same round: CPU time (user plus
# system) of each process.
#   bench/usered_delete_scan.sh [build/bin] [rounds]
# - Deleting record 1 (keys x, y) copies every other record to temp.dat, flushes it to disk
#   and renames it over users.dat. It is shown against `cp` of the file (which has the
#   kernel copy it without reading it into the process), `cp --reflink=never` (read and
#   write, as usered does), and the same durable replacement done by standard tools
#   (`dd conv=fsync` of all but the first record to temp.dat, then `mv` of it over an old
#   copy of the file). The flush to disk and the release of the replaced file's 35 MB cost
#   CPU time that neither cp spends, so the durable replacement is the reference judged.
# - The alias scan (key c and an alias no record holds) reads every record; its reference
#   is `cat users.dat > /dev/null`.
# usered runs headless with its keys in a file, after Enter at the local logon, and ends
# with q. Its start-up and exit, a run of just q on the same file, is a fixed cost inside
# both figures; it is shown, not subtracted. Fails when the delete needs more than 1.5
# times the durable replacement, or the scan more than 1.5 times cat (medians of the
# rounds' ratios).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bin="$(cd "${1:-$here/build/bin}" && pwd)"
rounds=${2:-15}
work=$(mktemp -d /tmp/kavro-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/demo"
"$bin/make_demo_data" "$work/demo" >/dev/null  # the control file and the screen file
python3 "$here/tests/e2e/lib/user_file.py" make "$work/players" new 32767  # distinct aliases

python3 - "$bin" "$work" "$rounds" <<'PY'
import os, shutil, statistics, sys

bin_dir, work, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
size = 1070
players = os.path.join(work, "players")
run_dir = os.path.join(work, "run")
keys = os.path.join(work, "keys")
env = dict(os.environ, KAVRO_CONSOLE="none", KAVRO_KEYBOARD=keys)
new_alias = "Newcomer"


def run(argv):
    """CPU milliseconds (user + system) of one process run in run_dir. posix_spawn starts it
    without copying this interpreter's pages, so that the child's figure is its own."""
    pid = os.posix_spawn(argv[0], argv, env, file_actions=[
        (os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY, 0),
        (os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0),
        (os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0)])
    _, status, usage = os.wait4(pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("%s failed: %s" % (" ".join(argv), status))
    return (usage.ru_utime + usage.ru_stime) * 1000


def prepare():
    """A fresh directory with the demo's files and the players, on disk, with nothing left
    for the kernel to write back while a measured process runs."""
    shutil.rmtree(run_dir, ignore_errors=True)
    os.mkdir(run_dir)
    for name in ("kavro.cfg", "kv1.dat"):
        shutil.copy(os.path.join(work, "demo", name), run_dir)
    shutil.copy(players, os.path.join(run_dir, "users.dat"))
    os.sync()


def references():
    """cp, cp --reflink=never, the durable replacement by dd and mv, and cat, each of the
    very users.dat the program then works on."""
    os.chdir(run_dir)
    times = {}
    for key, argv in (("cp", ["/usr/bin/cp", "users.dat", "copy.dat"]),
                      ("cp-rw", ["/usr/bin/cp", "--reflink=never", "users.dat", "copy.dat"])):
        times[key] = run(argv)
        os.remove("copy.dat")
        os.sync()
    shutil.copy("users.dat", "old.dat")
    os.sync()
    times["replace"] = run(["/usr/bin/dd", "if=users.dat", "of=temp.dat", "bs=128K", "iflag=skip_bytes",
                            "skip=%d" % size, "conv=fsync", "status=none"]) + \
        run(["/usr/bin/mv", "temp.dat", "old.dat"])
    if os.path.getsize("old.dat") != os.path.getsize("users.dat") - size:
        sys.exit("the replacement by dd and mv went wrong")
    os.remove("old.dat")
    os.sync()
    times["cat"] = run(["/usr/bin/cat", "users.dat"])
    return times


def usered(typed):
    with open(keys, "w") as f:
        f.write(typed)
    os.chdir(run_dir)
    return run([os.path.join(bin_dir, "usered")])


def check(case):
    left = open(os.path.join(run_dir, "users.dat"), "rb").read()
    before = open(players, "rb").read()
    if case == "quit":
        ok = left == before
    elif case == "delete":
        ok = left == before[size:]
    else:
        ok = (len(left) == len(before) and left[size:] == before[size:] and
              left[512:513 + left[512]] == bytes([len(new_alias)]) + new_alias.encode())
    if not ok:
        sys.exit("usered's %s left a users.dat of %d bytes that is not what it should be" % (case, len(left)))


cases = (("quit", "\rq"), ("delete", "\rxyq"), ("scan", "\rc" + new_alias + "\rq"))
cpu, ratios = {}, {}
for _ in range(rounds):
    for case, typed in cases:
        prepare()
        ref = references()
        mine = usered(typed)
        check(case)
        for key, value in list(ref.items()) + [(case, mine)]:
            cpu.setdefault((case, key), []).append(value)
        for key in ref:
            ratios.setdefault((case, key), []).append(mine / ref[key])

med = lambda values: statistics.median(values)
print("median CPU ms (user+sys) over %d rounds; ratios are medians of each round's ratio:" % rounds)
print("  usered q (start-up and exit only)  %6.2f ms" % med(cpu[("quit", "quit")]))
names = {"cp": "cp", "cp-rw": "cp --reflink=never", "replace": "dd conv=fsync + mv", "cat": "cat"}
for case, what in (("delete", "delete record 1"), ("scan", "alias scan")):
    print("  usered %-17s %6.2f ms; the references and usered's ratio to each:" % (what, med(cpu[(case, case)])))
    for key in ("cp-rw", "cp", "replace", "cat"):
        print("      %-20s %6.2f ms   %5.2fx" % (names[key], med(cpu[(case, key)]), med(ratios[(case, key)])))
for key in ("cp", "cp-rw"):
    floor = [r / c for r, c in zip(cpu[("delete", "replace")], cpu[("delete", key)])]
    print("  (the durable replacement by dd and mv itself costs %.2fx %s)" % (med(floor), names[key]))

ok = True
for case, reference, what in (("delete", "replace", "delete of record 1"), ("scan", "cat", "alias scan")):
    ratio = med(ratios[(case, reference)])
    verdict = ratio <= 1.5
    ok = ok and verdict
    print("%-18s %.2fx %s (target <= 1.5): %s" % (what, ratio, names[reference], "ok" if verdict else "FAIL"))
sys.exit(0 if ok else 1)
PY
