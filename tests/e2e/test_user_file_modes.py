"""Who may change the players: kavro-make-demo-data makes its files 0660 whatever the umask,
and every program says once as it starts, on standard error and the failure log, when users
outside users.dat's owner and group may write it or its directory (o+w without the sticky
bit); the run goes on as it would have."""
import os
import subprocess

import pytest

LIB = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib")


@pytest.mark.parametrize("umask", [0o022, 0o077, 0o000], ids=lambda u: "umask-%03o" % u)
def test_the_demo_data_is_made_0660(umask, work, bin_dir):
    subprocess.run([os.path.join(bin_dir, "make_demo_data"), work], check=True, stdout=subprocess.DEVNULL,
                   preexec_fn=lambda: os.umask(umask))
    for name in ("users.dat", "kv1.dat", "kavro.cfg"):
        assert oct(os.stat(os.path.join(work, name)).st_mode & 0o7777) == oct(0o660), name


# The modes of users.dat and its directory, and what the warning names ("" for none).
MODES = {
    "the-guides": (0o660, 0o2770, ""),
    "readable-by-all": (0o644, 0o755, ""),
    "file-writable-by-all": (0o666, 0o750, "{dir}/users.dat (mode 0666)"),
    "directory-writable-by-all": (0o660, 0o777, "its directory {dir} (mode 0777, not sticky)"),
    "sticky-directory": (0o660, 0o1777, ""),
    "both": (0o666, 0o777, "{dir}/users.dat (mode 0666) and its directory {dir} (mode 0777, not sticky)"),
}


@pytest.mark.parametrize("program", ["maint", "convert"])
@pytest.mark.parametrize("modes", MODES)
def test_the_start_warns_of_a_user_file_others_may_write(modes, program, work, bin_dir, clean_env):
    file_mode, directory_mode, named = MODES[modes]
    game = os.path.join(work, "game")
    os.mkdir(game)
    layout = "new" if program == "maint" else "old"
    subprocess.run(["python3", os.path.join(LIB, "user_file.py"), "make", os.path.join(game, "users.dat"), layout,
                    "3"], check=True)
    os.chmod(os.path.join(game, "users.dat"), file_mode)
    os.chmod(game, directory_mode)
    log = os.path.join(work, "failures.log")
    arguments = ["--dry-run"] if program == "maint" else []
    done = subprocess.run([os.path.join(bin_dir, program)] + arguments, cwd=game, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=20, env=dict(clean_env, KAVRO_CONSOLE="none", KAVRO_LOG=log))
    os.chmod(game, 0o700)
    assert done.returncode == 0
    said = done.stderr.decode().splitlines()
    if not named:
        assert said == []
        assert not os.path.exists(log)
        return
    assert len(said) == 1, said
    assert said[0].endswith(" %s: users outside the owner and group may write %s, so anyone on the system can "
                            "change or replace the players; give the file mode 0660 and its directory 2770 or "
                            "0750, with the BBS's group" % (program, named.format(dir=game))), said[0]
    with open(log) as f:
        assert f.read() == said[0] + "\n"
