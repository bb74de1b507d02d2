#!/usr/bin/env bash
# maint and convert against the floor of what they do, one sequential read and one write of
# the same file, measured in the same run: CPU time (user plus system) of each process, and
# its peak memory for a small and a large file.
#   bench/maint_convert.sh [build/bin] [rounds]
# maint /D30 purges a file of 32,767 players (35 MB) of whom half have not called for years;
# convert upgrades a file of 32,767 old records. The reference is `cp --reflink=never` of the
# same file, which copies by read and write (plain cp would have the kernel copy the file
# without reading it into the process at all; it is shown too, and so is a copy made
# durable with fsync, which both programs need before their rename). maint's closing pause
# sleeps and costs no CPU. Fails when a program needs more than 1.3 times the reference's
# CPU time (medians over the rounds), or more memory for the large file than for the small
# (beyond 128 KB; the least peak of five runs each).
# Then the purge as a timer runs it, standard output a pipe that a reader drains, side by
# side with minimal_purge.c, the same work done by a small C program (64 KiB blocks, the
# removed aliases on standard output, fsync, rename): at most 1.1 times its CPU time.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bin="$(cd "${1:-$here/build/bin}" && pwd)"
rounds=${2:-5}
work=$(mktemp -d /tmp/kavro-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
gen="$here/tests/e2e/lib/user_file.py"
# Peak memory comes from GNU time, whose own small process runs each program.
if [ ! -x /usr/bin/time ]; then
  echo "needs /usr/bin/time (Debian package time, from scripts/install-deps.sh)" >&2
  exit 1
fi
for n in 1000 32767; do
  python3 "$gen" make "$work/new.$n" new "$n" 2
  python3 "$gen" make "$work/old.$n" old "$n"
done
python3 "$gen" make "$work/recent.32767" new 32767
cc -O2 -o "$work/minimal_purge" "$here/bench/minimal_purge.c"

python3 - "$bin" "$work" "$rounds" <<'PY'
import os, shutil, statistics, subprocess, sys

bin_dir, work, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
env = dict(os.environ, KAVRO_CONSOLE="none")
run_dir = os.path.join(work, "run")


def run_counting(argv, piped):
    """CPU milliseconds (user + system) of one process run in run_dir, and the lines it
    wrote: its standard output is /dev/null, or with `piped` a pipe read to its end, as a
    journal reads a timer's program."""
    r, w = os.pipe() if piped else (None, None)
    pid = os.fork()
    if pid == 0:
        os.chdir(run_dir)
        fd = os.open(os.devnull, os.O_RDWR)
        os.dup2(fd, 0), os.dup2(w if piped else fd, 1), os.dup2(fd, 2)
        os.execve(argv[0], argv, env)
    lines = 0
    if piped:
        os.close(w)
        while chunk := os.read(r, 65536):
            lines += chunk.count(b"\n")
        os.close(r)
    _, status, usage = os.wait4(pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("%s failed: %s" % (" ".join(argv), status))
    return (usage.ru_utime + usage.ru_stime) * 1000, lines


def run(argv):
    return run_counting(argv, False)[0]


def run_piped(argv):
    return run_counting(argv, True)


def prepare(source):
    """A fresh directory whose users.dat is the source, on disk, with nothing left for the
    kernel to write back while a measured process runs."""
    shutil.rmtree(run_dir, ignore_errors=True)
    os.mkdir(run_dir)
    shutil.copy(source, os.path.join(run_dir, "users.dat"))
    os.sync()


def reference(command):
    cpu_ms = run(command)
    os.remove(os.path.join(run_dir, "copy.dat"))
    os.sync()
    return cpu_ms


def check(program, source):
    size = os.path.getsize(os.path.join(run_dir, "users.dat"))
    records = os.path.getsize(source) // (1066 if program == "convert" else 1070)
    want = {"maint": records // 2 * 1070, "maint-keep": records * 1070, "convert": records * 1070}[program]
    if size != want:
        sys.exit("%s left a users.dat of %d bytes, not %d" % (program, size, want))


command = {"maint": ["maint", "/D30"], "maint-keep": ["maint", "/D30"], "convert": ["convert"]}
cases = [("maint", n, os.path.join(work, "new.%d" % n)) for n in (1000, 32767)] + \
        [("convert", n, os.path.join(work, "old.%d" % n)) for n in (1000, 32767)] + \
        [("maint-keep", 32767, os.path.join(work, "recent.32767"))]
cpu, ratios = {}, {}
for _ in range(rounds):
    for program, n, source in cases:
        # cp copies the very file the program then works on, in the same state.
        prepare(source)
        plain = reference(["/usr/bin/cp", "users.dat", "copy.dat"])
        rw = reference(["/usr/bin/cp", "--reflink=never", "users.dat", "copy.dat"])
        durable = reference(["/usr/bin/dd", "if=users.dat", "of=copy.dat", "bs=64K", "conv=fsync"])
        mine = run([os.path.join(bin_dir, command[program][0])] + command[program][1:])
        check(program, source)
        for key, value in (("cp", plain), ("cp-rw", rw), ("dd-fsync", durable), (program, mine)):
            cpu.setdefault((program, n, key), []).append(value)
        ratios.setdefault((program, n), []).append(mine / rw)

# Peak memory under GNU time: a process forked from Python would count Python's pages as
# its own. The same run's peak moves by a few hundred KB from one run to the next (where the
# system happens to place things), so each case takes the least of five runs.
rss = {}
for program, n, source in cases:
    peaks = []
    for _ in range(5):
        prepare(source)
        out = os.path.join(work, "rss")
        run(["/usr/bin/time", "-f", "%M", "-o", out, os.path.join(bin_dir, command[program][0])] + command[program][1:])
        peaks.append(int(open(out).read().split()[-1]))
    rss[(program, n)] = min(peaks)

# The purge with its account on a pipe against the C floor, alternating in each round.
piped, floor, piped_ratios = [], [], []
for _ in range(rounds * 3):
    prepare(os.path.join(work, "new.32767"))
    c_ms, c_lines = run_piped([os.path.join(work, "minimal_purge"), "30"])
    prepare(os.path.join(work, "new.32767"))
    m_ms, m_lines = run_piped([os.path.join(bin_dir, "maint"), "/D30"])
    if m_lines != c_lines + 1:
        sys.exit("maint's account has %d lines, the C floor's %d (and maint's counts)" % (m_lines, c_lines))
    piped.append(m_ms), floor.append(c_ms), piped_ratios.append(m_ms / c_ms)

med = lambda values: statistics.median(values)
print("median CPU ms (user+sys) over %d rounds; the program's peak RSS:" % rounds)
for program, n, _ in cases:
    print("  %-10s %5d records: %6.2f ms  cp %6.2f  cp --reflink=never %6.2f  dd conv=fsync %6.2f"
          "  ratio %.2f  %5d KB"
          % (program, n, med(cpu[(program, n, program)]), med(cpu[(program, n, "cp")]),
             med(cpu[(program, n, "cp-rw")]), med(cpu[(program, n, "dd-fsync")]), med(ratios[(program, n)]),
             rss[(program, n)]))
print("  (maint-keep: the same purge with nobody to remove, the file work without a line on the screen;")
print("   dd conv=fsync: the same copy made durable, as the programs must make their new file)")

ok = True
for program in ("maint", "convert"):
    ratio = med(ratios[(program, 32767)])
    plain = med(cpu[(program, 32767, program)]) / med(cpu[(program, 32767, "cp")])
    # A few pages either way are the loader's and the allocator's, not the file's: holding
    # the large file would add 34 MB.
    grows = rss[(program, 32767)] - rss[(program, 1000)]
    verdict = ratio <= 1.3 and grows <= 128
    ok = ok and verdict
    print("%-7s %.2fx cp --reflink=never (median of the rounds' ratios; target <= 1.3), %.2fx plain cp;"
          " peak memory %d KB for 1000 records, %d KB for 32767: %s"
          % (program, ratio, plain, rss[(program, 1000)], rss[(program, 32767)], "ok" if verdict else "FAIL"))
ratio = med(piped_ratios)
verdict = ratio <= 1.1
ok = ok and verdict
print("maint /D30 | reader, 32767 records, half removed: %.2f ms against minimal_purge.c %.2f ms: %.2fx"
      " (median of %d side-by-side ratios; target <= 1.1): %s"
      % (med(piped), med(floor), ratio, len(piped_ratios), "ok" if verdict else "FAIL"))
sys.exit(0 if ok else 1)
PY
