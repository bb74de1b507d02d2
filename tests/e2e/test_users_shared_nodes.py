"""Two usered nodes on one users.dat, each with its own drop file and a caller on a TCP line
of its own: edits of different fields of one record, and of different records, all land;
a delete is refused while the other node is on the file and changes nothing, and runs once
that node has quit; then twenty rounds of such edits at varied moments lose nothing
(KAVRO_TEST_SEED repeats a run's moments and records).
"""
import os
import random
import threading
import time

import pytest

import user_file
from doors import nodes_on_tcp
from file_locks import locks, locks_become
from user_file import with_fields

RECORD = 1070
PROMPTS = {"city": (b"g", b"What city is this user calling from : "),
           "state": (b"i", b"What state is this user calling from : ")}


def read(path):
    with open(path, "rb") as f:
        return f.read()


def step(caller, send, shown):
    caller.send(send)
    caller.expect_exact(shown)


def jump(caller, r, count):
    step(caller, b"y", b"Jump to which record : ")
    step(caller, b"%d\r" % r, b"RECORD NUMBER %d OF %d" % (r, count))


def set_field(caller, field, text, r, count):
    step(caller, *PROMPTS[field])
    step(caller, text.encode("cp437") + b"\r", b"RECORD NUMBER %d OF %d" % (r, count))


def quit_call(caller):
    caller.send(b"q")
    caller.until_closed()


def test_edits_of_two_nodes_land_and_a_delete_waits_for_the_other_to_go(two_node_game, usered, clean_env,
                                                                         started):
    game = two_node_game
    users_dat = os.path.join(game, "users.dat")
    edited = with_fields(read(users_dat), [(4, "city", "Fargo"), (4, "state", "ND"), (7, "city", "Bemidji"),
                                           (9, "state", "WI")])
    doors, (one, two) = nodes_on_tcp(usered, game, ("node1", "node2"), clean_env)
    started.extend(doors)
    door1, door2 = doors
    for caller in (one, two):
        caller.expect_exact(b"RECORD NUMBER 1 OF 12", timeout=15)
        step(caller, b"...", b"RECORD NUMBER 4 OF 12")
    # Node 1 sets the city of record 4, which node 2 shows, then the city of record 7; node 2
    # sets the state of record 4 after node 1's save, having read it before, and shows node
    # 1's city with it; then the state of record 9.
    set_field(one, "city", "Fargo", 4, 12)
    step(one, b"...", b"RECORD NUMBER 7 OF 12")
    set_field(one, "city", "Bemidji", 7, 12)
    set_field(two, "state", "nd", 4, 12)
    two.expect_exact(b"Fargo")
    two.expect_exact(b"ND")
    jump(two, 9, 12)
    set_field(two, "state", "wi", 9, 12)
    assert read(users_dat) == edited, "the four edits landed and changed nothing else"

    # Node 1 deletes record 2 while node 2 is on the file: refused, nothing changed.
    jump(one, 2, 12)
    step(one, b"x", b"Are you sure you want to delete this record?")
    step(one, b"y", b"The user file is in use on another node; try again later.")
    one.expect_exact(b"PAUSE")
    assert read(users_dat) == edited
    locks_become(users_dat, ["READ use", "READ use"])
    assert sorted(os.listdir(game)) == ["kavro.cfg", "kv1.dat", "node1", "node2", "users.dat", "users.lck"], "no temp.dat"
    quit_call(two)
    assert door2.exit_code() == 0

    # Once node 2 has gone the delete runs.
    step(one, b" ", b"RECORD NUMBER 2 OF 12")
    step(one, b"x", b"Are you sure you want to delete this record?")
    step(one, b"y", b"RECORD NUMBER 2 OF 11")
    quit_call(one)
    assert door1.exit_code() == 0
    assert read(users_dat) == edited[:RECORD] + edited[2 * RECORD:], "the 11 others, in order"
    assert sorted(os.listdir(game)) == ["kavro.cfg", "kv1.dat", "node1", "node2", "users.dat", "users.lck"]
    locks_become(users_dat, [])


def test_twenty_rounds_of_edits_at_varied_moments_lose_nothing(two_node_game, usered, clean_env, started):
    game = two_node_game
    # In each round both nodes jump to a record of their own, or both to the same one, and
    # each sets a field after a random pause. Every round has records no other round
    # touches, so a lost or doubled write shows at the end.
    seed = int(os.environ.get("KAVRO_TEST_SEED", random.randrange(1 << 30)))
    print("rounds: seed %d (KAVRO_TEST_SEED)" % seed)
    pick = random.Random(seed)
    users_dat = os.path.join(game, "users.dat")
    user_file.make(users_dat, "new", 60)
    order = pick.sample(range(1, 61), 60)
    rounds = []  # per round: (record, field, text) for node 1, then for node 2
    for k in range(1, 21):
        r1, r2 = order[2 * k - 2], order[2 * k - 1]
        if pick.randrange(2):
            rounds.append(((r1, "city", "Town%02d" % k), (r1, "state", "ABCDEFGHIJKLMNOPQRST"[k - 1] + "Q")))
        else:
            rounds.append(((r1, "city", "Town%02d" % k), (r2, "city", "Lake%02d" % k)))
    expected = with_fields(read(users_dat), [edit for pair in rounds for edit in pair])
    pauses = [[pick.randrange(30) / 100 for _ in range(2)] for _ in range(40)]
    doors, callers = nodes_on_tcp(usered, game, ("node1", "node2"), clean_env)
    started.extend(doors)
    both_in_round = threading.Barrier(2, timeout=30)
    failures = []

    def play(node):
        caller = callers[node]
        try:
            caller.expect_exact(b"RECORD NUMBER 1 OF 60", timeout=15)
            for k, pair in enumerate(rounds):
                r, field, text = pair[node]
                both_in_round.wait()
                time.sleep(pauses[2 * k + node][0])
                jump(caller, r, 60)
                time.sleep(pauses[2 * k + node][1])
                set_field(caller, field, text, r, 60)
            quit_call(caller)
        except Exception as e:  # noqa: BLE001 (reported below, with the node)
            both_in_round.abort()
            failures.append("node %d: %r" % (node + 1, e))

    players = [threading.Thread(target=play, args=(node,)) for node in (0, 1)]
    for p in players:
        p.start()
    for p in players:
        p.join()
    assert not failures, failures
    assert [door.exit_code() for door in doors] == [0, 0]
    assert read(users_dat) == expected, "all forty edits are in the file, nothing else changed"
    assert locks(users_dat) == []
