"""Two nodes on a user file of 6,000 players confirm a delete at the same moment, twenty
times: each is on the file while the other tries, so both are refused with the message,
users.dat stays byte for byte as it was, both nodes still count 6,000 players and end with
exit code 0. Four pairs of calls of five trials each, in one game directory, each pair a
ctest case; KAVRO_TEST_SEED repeats the records a run picks.
"""
import os
import random

import pytest

import user_file
from doors import nodes_on_tcp
from file_locks import locks, locks_become

PLAYERS = 6000


@pytest.mark.parametrize("pair", [1, 2, 3, 4])
def test_two_deletes_confirmed_at_once_are_both_refused(pair, two_node_game, usered, clean_env, started):
    game = two_node_game
    seed = int(os.environ.get("KAVRO_TEST_SEED", random.randrange(1 << 30))) + pair
    print("seed %d (KAVRO_TEST_SEED)" % (seed - pair))
    pick = random.Random(seed)
    users_dat = os.path.join(game, "users.dat")
    user_file.make(users_dat, "new", PLAYERS)
    with open(users_dat, "rb") as f:
        before = f.read()
    doors, callers = nodes_on_tcp(usered, game, ("node1", "node2"), clean_env)
    started.extend(doors)
    for caller in callers:
        caller.expect_exact(b"RECORD NUMBER 1 OF %d" % PLAYERS, timeout=15)
    for trial in range(5):
        records = [pick.randrange(PLAYERS) + 1 for _ in callers]
        for caller, r in zip(callers, records):
            caller.send(b"y")
            caller.expect_exact(b"Jump to which record : ")
            caller.send(b"%d\r" % r)
            caller.expect_exact(b"RECORD NUMBER %d OF %d" % (r, PLAYERS))
            caller.send(b"x")
            caller.expect_exact(b"Are you sure you want to delete this record?")
        for caller in callers:
            caller.send(b"y")
        for caller in callers:
            caller.expect_exact(b"The user file is in use on another node; try again later.")
            caller.expect_exact(b"PAUSE")
        with open(users_dat, "rb") as f:
            assert f.read() == before, "trial %d: users.dat as it was" % trial
        locks_become(users_dat, ["READ use", "READ use"])
        for caller, r in zip(callers, records):
            caller.send(b" ")
            caller.expect_exact(b"RECORD NUMBER %d OF %d" % (r, PLAYERS))
    for caller in callers:
        caller.send(b"q")
        caller.until_closed()
    assert [door.exit_code() for door in doors] == [0, 0]
    assert sorted(os.listdir(game)) == ["kavro.cfg", "kv1.dat", "node1", "node2", "users.dat", "users.lck"]
    assert locks(users_dat) == []
