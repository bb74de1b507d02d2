"""A Linux BBS that starts usered as a native door through DOOR32.SYS.

    door32_bbs.py PORT BIN GAME NODE [COMMAND...]
        listens on 127.0.0.1:PORT for one caller. When one connects it writes NODE/door32.sys
        in the layout of the fixture door32.sys.telnet, with comm type 2 and the descriptor
        of the accepted socket, and starts BIN/usered /PNODE in the game directory GAME with
        that descriptor inherited and no KAVRO_COMn: the sysop's door command is the program
        and its drop path. With COMMAND, the door command is COMMAND NODE instead, such as a
        wrapper script. The door's exit code goes to GAME/exit (or "running" after 60 s),
        its standard error to GAME/stderr, its screen to GAME/final.dump.
        Then the BBS goes on with the call: it writes to GAME/after whether the socket is
        still blocking as it handed it over, sends "Back at the BBS." on it and waits (10 s at
        most) for the caller to hang up.
"""
import os
import socket
import subprocess
import sys

FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "fixtures", "dropfiles",
                       "door32.sys.telnet")


def write_drop_file(node, descriptor):
    lines = open(FIXTURE, "rb").read().split(b"\n")
    lines[0], lines[1] = b"2", b"%d" % descriptor
    open(os.path.join(node, "door32.sys"), "wb").write(b"\n".join(lines))


def run_door(command, game, call):
    env = {k: v for k, v in os.environ.items() if not k.startswith("KAVRO_")}
    env.update(KAVRO_CONSOLE="none", KAVRO_SCREEN_DUMP=os.path.join(game, "final.dump"))
    with open(os.path.join(game, "stderr"), "wb") as err:
        door = subprocess.Popen(command, cwd=game, env=env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err,
                                pass_fds=(call.fileno(),), start_new_session=True)
    try:
        code = str(door.wait(60))
    except subprocess.TimeoutExpired:
        code = "running"
        door.kill()
        door.wait()
    with open(os.path.join(game, "exit"), "w") as f:
        f.write(code + "\n")


def main(argv):
    port, bin_dir, game, node = int(argv[1]), argv[2], argv[3], argv[4]
    command = argv[5:] + [node] if argv[5:] else [os.path.join(bin_dir, "usered"), "/P" + node]
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", port))
    listener.listen(1)
    listener.settimeout(15)
    call, _ = listener.accept()
    listener.close()
    call.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    write_drop_file(node, call.fileno())
    run_door(command, game, call)
    with open(os.path.join(game, "after"), "w") as f:
        f.write("blocking\n" if os.get_blocking(call.fileno()) else "non-blocking\n")
    call.sendall(b"\r\nBack at the BBS.\r\n")
    call.settimeout(10)
    try:
        while call.recv(4096):
            pass
    except socket.timeout:
        return 1
    call.close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
