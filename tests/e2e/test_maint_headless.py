"""maint as a script runs it: headless, its screen read back from the dump, the user file
compared byte for byte. Every run ends with its pause of two to three seconds (its length is
the unit tests'), so each case runs apart, side by side with the others. Arguments without a
valid /D are refused before anything runs: maint_shell.sh."""
import os
import socket
import struct
import subprocess

import pytest

import bbs_terminal
import user_file

LIGHT_GREEN, LIGHT_RED, LIGHT_MAGENTA, YELLOW, WHITE = 0x0A, 0x0C, 0x0D, 0x0E, 0x0F


class Run:
    """maint run headless in d with the arguments: its exit code, standard output and screen."""

    def __init__(self, bin_dir, d, env, *arguments):
        dump = os.path.join(d, "dump")
        done = subprocess.run([os.path.join(bin_dir, "maint"), *arguments], cwd=d, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=30,
                              env=dict(env, KAVRO_CONSOLE="none", KAVRO_SCREEN_DUMP=dump))
        self.code, self.stdout = done.returncode, done.stdout.decode()
        self.text, self.attrs, _ = bbs_terminal.load_dump(dump)

    def row(self, n):
        return self.text[n - 1].rstrip()

    def attr(self, col, row):
        return self.attrs[row - 1][col - 1]


def game(work, name, *players):
    """work/name, with a users.dat of those players (ALIAS=DAYS since the last call) if any."""
    d = os.path.join(work, name)
    os.mkdir(d)
    if players:
        user_file.dated(os.path.join(d, "users.dat"), players)
    return d


def read(path):
    with open(path, "rb") as f:
        return f.read()


def last_call_of(data, index):
    """The last call of record index (from 0), month/day/year as the programs show it."""
    return "%d/%d/%d" % struct.unpack_from("<HHH", data, user_file.NEW * index + 1041)


def test_the_purge_removes_exactly_those_beyond_the_limit(work, bin_dir, clean_env):
    # Last calls in day-count units before today: 30 stays at /D30, 31 goes, the future stays.
    d = game(work, "limits", "Edge=30", "Over=31", "Future=-5", "Ancient=20000", "Today=0", "Gone=32")
    before = read(os.path.join(d, "users.dat"))
    run = Run(bin_dir, d, clean_env, "/D30")
    assert run.code == 0
    assert (run.row(1), run.attr(1, 1)) == ("Kavro 2.60", LIGHT_GREEN)
    assert (run.row(3), run.attr(1, 3)) == ("Running maintenence...", LIGHT_MAGENTA)
    assert (run.row(4), run.attr(1, 4)) == ("Deleting users who have not called in 30 days.", WHITE)
    assert run.row(2) == run.row(5) == ""
    assert [run.row(n) for n in (6, 7, 8)] == ["Removing Over....", "Removing Ancient....", "Removing Gone...."]
    assert [run.attr(1, 6), run.attr(10, 7), run.attr(17, 8)] == [YELLOW] * 3
    assert (run.row(9), run.attr(1, 9)) == ("All done.", LIGHT_RED)
    kept = b"".join(before[i * user_file.NEW:(i + 1) * user_file.NEW] for i in (0, 2, 4))
    assert read(os.path.join(d, "users.dat")) == kept, "the players who stay, byte for byte and in order"
    assert sorted(os.listdir(d)) == ["dump", "users.dat", "users.lck"], "no Temp.Dat left"
    assert run.stdout.splitlines() == [
        "removing Over (last call %s)" % last_call_of(before, 1),
        "removing Ancient (last call %s)" % last_call_of(before, 3),
        "removing Gone (last call %s)" % last_call_of(before, 5),
        "removed 3 of 6 players, 3 stay"]


# Without a user file only the banner and the message show: the limit the arguments give.
# Which argument gives it is the unit tests' table; here, that the real command line reaches
# the scan whole, in order, past the start's check of it.
ARGUMENTS = {
    "none": ((), 60),
    "another-first": (("/x", "/d30", "/D10"), 30),
    "invalid-first": (("/DX", "/D10"), 10),
}


@pytest.mark.parametrize("case", ARGUMENTS)
def test_the_arguments_give_the_limit(case, work, bin_dir, clean_env):
    arguments, days = ARGUMENTS[case]
    d = game(work, "args")
    run = Run(bin_dir, d, clean_env, *arguments)
    assert run.row(4) == "Deleting users who have not called in %d days." % days
    assert (run.row(6), run.attr(1, 6)) == ("No users yet, all done.", LIGHT_RED)
    assert run.code == 0
    assert os.listdir(d) == ["dump"], "nothing created"


def test_removing_everyone_leaves_no_user_file(work, bin_dir, clean_env):
    d = game(work, "everyone", "Nightjar=31", "Quill=400")
    run = Run(bin_dir, d, clean_env, "/D30")
    assert [run.row(n) for n in (6, 7, 8)] == ["Removing Nightjar....", "Removing Quill....", "All done."]
    assert sorted(os.listdir(d)) == ["dump", "users.lck"], "no user file is left"
    run = Run(bin_dir, d, clean_env, "/D30")
    assert run.row(6) == "No users yet, all done.", "the next run"
    assert run.code == 0


def test_a_door_of_the_same_node_holding_the_com_port_is_left_alone(work, bin_dir, clean_env):
    # The sysop's tools never touch the lines.
    d = game(work, "beside-a-door")
    with socket.socket() as held:
        held.bind(("127.0.0.1", 0))
        held.listen(1)
        run = Run(bin_dir, d, dict(clean_env, KAVRO_COM1="tcp:127.0.0.1:%d" % held.getsockname()[1]), "/D30")
    assert run.code == 0
    assert run.row(6) == "No users yet, all done."


def test_a_temp_dat_that_cannot_be_created_ends_the_run_with_its_error(work, bin_dir, clean_env):
    d = game(work, "failure", "Stays=0", "Goes=100")
    before = read(os.path.join(d, "users.dat"))
    os.mkdir(os.path.join(d, "TEMP.DAT"))
    run = Run(bin_dir, d, clean_env)
    assert run.code == 5
    assert run.row(6) == "Runtime error 5: file access denied."
    assert read(os.path.join(d, "users.dat")) == before
