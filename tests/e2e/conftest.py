"""What the end-to-end test modules share: the programs under test (--bin), a scratch
directory for each test, removed after it, the door's directories, and the end of every
process a test started."""
import os
import shutil
import subprocess
import sys
import tempfile

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "lib"))
FIXTURES = os.path.normpath(os.path.join(HERE, "..", "fixtures"))
DOOR_SYS = os.path.join(FIXTURES, "dropfiles", "DOOR.SYS.com4-short.crlf")

from door_dirs import make_door_dir  # noqa: E402 (the path above first)


def pytest_addoption(parser):
    parser.addoption("--bin", required=True, help="the directory of the built programs")


@pytest.fixture
def bin_dir(request):
    return os.path.abspath(request.config.getoption("--bin"))


@pytest.fixture
def usered(bin_dir):
    return os.path.join(bin_dir, "usered")


@pytest.fixture
def work():
    d = tempfile.mkdtemp(prefix="kavro-e2e.")
    yield d
    shutil.rmtree(d, ignore_errors=True)


@pytest.fixture
def door_dir(work, bin_dir):
    """door_dir(name, cfg_lines=(), minutes=None, keys=False): the demo data called from a
    BBS through DOOR.SYS on COM1 (door_dirs.py)."""
    def make(name, cfg_lines=(), minutes=None, keys=False):
        return make_door_dir(work, bin_dir, DOOR_SYS, name, cfg_lines, minutes, keys)
    return make


@pytest.fixture
def two_node_game(door_dir):
    """The demo's game directory and the nodes node1 and node2, each with its own DOOR.SYS
    as a BBS writes one drop file per node; the game keeps none, so a node that reads the
    wrong one fails."""
    g = door_dir("game")
    for node in ("node1", "node2"):
        os.mkdir(os.path.join(g, node))
        shutil.copy(os.path.join(g, "DOOR.SYS"), os.path.join(g, node))
    os.remove(os.path.join(g, "DOOR.SYS"))
    return g


@pytest.fixture
def started():
    """The processes (subprocess.Popen) and terminals (sysop_terminal.py) a test starts: any
    still running at its end is killed."""
    them = []
    yield them
    for p in them:
        if isinstance(p, subprocess.Popen):
            if p.poll() is None:
                p.kill()
                p.wait()
        else:
            p.close()


@pytest.fixture
def clean_env():
    """This process's environment less every KAVRO_ setting: a test names those it wants."""
    return {k: v for k, v in os.environ.items() if not k.startswith("KAVRO_")}
