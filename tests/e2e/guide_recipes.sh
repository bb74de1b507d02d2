#!/usr/bin/env bash
# The sysop's guide, recipe by recipe, as a sysop follows it: every example the guide
# quotes is its file under docs/examples word for word; then the build is installed into a
# temporary prefix with the examples beside the guide, and each door recipe runs for real
# from the installed copy, with only the game directory's path, the account and the
# installed programs' full path put in, the consoles directory and the remote nodes made as
# the guide has them:
# a BBS that starts the door on a pty, one that hands over a socket with DOOR.SYS and one
# with DOOR32.SYS (Python BBSes), a real inetd on a private configuration, systemd's socket
# activation by systemd-socket-activate, and telnetd behind that inetd with a real telnet
# client. In each the caller reaches the record screen, edits a city and quits, and
# users.dat holds the new city. Then why a wrapper must exec: the BBS's hang-up signal to
# the process it started ends the door, and without exec it does not. The callers are
# guide_calls.py's. Each recipe is a case of its own (the second argument), run side by
# side with the others:
# cases: examples pty socket door32 inetd systemd telnetd exec no-exec
source "$(dirname "$0")/lib/common.sh"
source "$lib/door.sh"
source "$lib/installed.sh"
recipe=${2:?recipe}
root="$(cd "$lib/../../.." && pwd)"
build="$(dirname "$bin")"
prefix="$work/prefix"
docs="$prefix/share/doc/kavro-sysop-tools"

check "cmake --install puts the programs, the guide and its examples into a new prefix" \
  cmake --install "$build" --prefix "$prefix" >/dev/null
export PATH="$prefix/bin:$PATH"

# The account the door runs as: one without root's rights where the test has them.
if [ "$(id -u)" -eq 0 ]; then account=nobody; else account=$(id -un); fi
chmod 755 "$work"

# game DIR BBSTYPE: a game directory of the demo data for that drop file, the account's,
# with its consoles directory.
game() {
  mkdir -p "$1"
  kavro-make-demo-data "$1" >/dev/null
  sed -i "s/^BBSTYPE LOCAL/BBSTYPE $2/" "$1/kavro.cfg"
  [ "$account" = "$(id -un)" ] || chown -R "$account" "$1"
  guide_step "$root/docs/sysop-guide.md" "install -d -o bbs" "$1"
}
doors="$work/doors"
mkdir "$doors"
city() {  # GAME N
  python3 -c "
d = open('$1/users.dat', 'rb').read()[($2 - 1) * 1070:$2 * 1070]
print(d[529 + 1:529 + 1 + d[529]].decode('cp437'))"
}
calls() { "$python" "$lib/guide_calls.py" "$@"; }

# A BBS whose doors run on the caller's pty, and one that hands over the telnet socket with
# DOOR.SYS: the BBS's node directory holds the drop file, the door command is the wrapper.
doorsys="$work/doorsys"
node="$work/nodes/node1"
bbs_game() {
  game "$doorsys" DOORSYS
  mkdir -p "$node"
  cp "$docs/examples/remote/DOOR.SYS" "$node/"
}

# inetd_with EXAMPLE: inetd serving the guide's line on a free port ($port) of a private
# configuration, in the foreground; the remote nodes made as the guide has the sysop make
# them.
servers=()
trap 'for s in "${servers[@]}"; do kill "$s" 2>/dev/null || true; done; tmux_stop; rm -rf "$work"' EXIT
remote_game() {
  game "$doorsys" DOORSYS
  guide_step "$root/docs/sysop-guide.md" "examples/remote/DOOR.SYS" "$doorsys"
}
inetd_with() {
  deploy "$1" "$doorsys"
  port=$(free_port)
  sed -i "s/^127\.0\.0\.1:[0-9]*/127.0.0.1:$port/" "$deployed"
  inetutils-inetd -d -p "$work/inetd-$port.pid" "$deployed" >"$work/inetd-$port.log" 2>&1 &
  servers+=($!)
}

case $recipe in
examples)
  check "every example the guide quotes is its file, and every file is quoted" \
    python3 "$lib/guide_quotes.py" "$root/docs/sysop-guide.md" "$root/docs/examples"
  check "the examples are installed as they are in the tree" diff -r "$root/docs/examples" "$docs/examples"
  ;;
pty)
  bbs_game
  deploy kavro-door-pty "$doorsys"
  check "pty BBS: the caller edits a city through kavro-door-pty and quits" \
    calls bbs-edit stdio "$doorsys" Fargo "$deployed" 1 "$node"
  check "pty BBS: the door command ends with exit code 0" [ "$(cat "$doorsys/exit")" = 0 ]
  check "pty BBS: users.dat holds the new city" [ "$(city "$doorsys" 2)" = Fargo ]
  ;;
socket)
  bbs_game
  deploy kavro-door-socket "$doorsys"
  check "socket BBS: the telnet caller edits a city through kavro-door-socket and quits" \
    calls bbs-edit fd "$doorsys" Minot "$deployed" 1 "$node" "{fd}"
  check "socket BBS: the door command ends with exit code 0" [ "$(cat "$doorsys/exit")" = 0 ]
  check "socket BBS: users.dat holds the new city" [ "$(city "$doorsys" 2)" = Minot ]
  ;;
door32)
  door32="$work/door32"
  game "$door32" DOOR32
  mkdir -p "$work/nodes/node2"
  deploy kavro-door32 "$door32"
  port=$(free_port)
  "$python" "$lib/door32_bbs.py" "$port" "$bin" "$door32" "$work/nodes/node2" "$deployed" 2 >"$work/door32.out" 2>&1 &
  bbs=$!
  servers+=("$bbs")
  check "DOOR32.SYS BBS: the caller edits a city through kavro-door32, quits and is back at the BBS" \
    calls telnet-edit-back-at-bbs "$port" Fargo
  check "DOOR32.SYS BBS: the BBS saw the call through" wait "$bbs"
  check "DOOR32.SYS BBS: the door command ends with exit code 0" [ "$(cat "$door32/exit")" = 0 ]
  check "DOOR32.SYS BBS: users.dat holds the new city" [ "$(city "$door32" 2)" = Fargo ]
  ;;
inetd)
  remote_game
  deploy kavro-door-net "$doorsys"
  inetd_with inetd-usered.conf
  check "inetd: listens on the port of its line" listening "$port"
  check "inetd: a telnet caller edits a city through kavro-door-net and quits" calls telnet-edit "$port" Bismarck
  check "inetd: users.dat holds the new city" [ "$(city "$doorsys" 2)" = Bismarck ]
  ;;
systemd)
  # The units pass systemd-analyze verify; the service's command runs under
  # systemd-socket-activate, which accepts as Accept=yes does. The service's command is the
  # wrapper of the inetd recipe.
  remote_game
  deploy kavro-door-net "$doorsys"
  mkdir "$work/units"
  deploy kavro-usered.socket "$doorsys"
  install -m 644 "$deployed" "$work/units/kavro-usered.socket"
  deploy kavro-usered@.service "$doorsys"
  install -m 644 "$deployed" "$work/units/kavro-usered@.service"
  for unit in kavro-usered.socket kavro-usered@.service; do
    out=$(SYSTEMD_UNIT_PATH="$work/units:" systemd-analyze verify "$work/units/$unit" 2>&1) || true
    check "systemd: $unit passes systemd-analyze verify${out:+: $out}" [ -z "$out" ]
  done
  setting() { sed -n "s/^$1=//p" "$work/units/kavro-usered@.service"; }
  check "systemd: the socket accepts each caller on its own" grep -qx 'Accept=yes' "$work/units/kavro-usered.socket"
  check "systemd: the service's standard input is the socket" [ "$(setting StandardInput)" = socket ]
  port=$(free_port)
  read -ra command <<<"$(setting ExecStart)"
  systemd-socket-activate -l "127.0.0.1:$port" -a --inetd "${command[@]}" >"$work/activate.log" 2>&1 &
  servers+=($!)
  check "systemd: systemd-socket-activate listens" listening "$port"
  check "systemd: a telnet caller edits a city through the service's command and quits" \
    calls telnet-edit "$port" Jamestown
  check "systemd: users.dat holds the new city" [ "$(city "$doorsys" 2)" = Jamestown ]
  ;;
telnetd)
  # telnetd behind inetd, the door its login program; the caller is Linux's telnet client.
  remote_game
  deploy kavro-door-net "$doorsys"
  inetd_with inetd-telnetd.conf
  check "telnetd: inetd listens on the port of its line" listening "$port"
  check "telnetd: telnet's caller edits a city through kavro-door-net and quits" \
    calls telnet-program-edit "$port" Dickinson "$doorsys"
  check "telnetd: users.dat holds the new city" [ "$(city "$doorsys" 2)" = Dickinson ]
  ;;
exec)
  # Why exec: the BBS hangs up by signalling the process it started.
  bbs_game
  deploy kavro-door-pty "$doorsys"
  check "exec: the wrapper execs the door" grep -qx "exec $prefix/bin/kavro-usered \"/N\\\$1\" \"/P\\\$2\"" "$deployed"
  check "exec: after the hang-up signal the door command ends" \
    calls bbs-signal-hang-up stdio "$doorsys" "$deployed" 1 "$node"
  check "exec: the BBS gets the door's exit code 0" [ "$(cat "$doorsys/exit")" = 0 ]
  check "exec: the door took its carrier-lost path" grep -q "Carrier Dropped, returning to BBS." "$doorsys/final.dump"
  ;;
no-exec)
  # Without exec, on a socket: the BBS's signal kills the shell alone.
  bbs_game
  deploy kavro-door-socket "$doorsys"
  sed 's/^exec //' "$deployed" > "$doors/no-exec"
  chmod 755 "$doors/no-exec"
  check "no exec: the wrapper dies of the hang-up signal while the door goes on serving the line" \
    calls bbs-signal-misses-the-door fd "$doorsys" "$doors/no-exec" 1 "$node" "{fd}"
  check "no exec: the BBS gets no exit code of the door, only the wrapper's death" [ "$(cat "$doorsys/exit")" = -1 ]
  check "no exec: the door ends once the caller is gone" appears "$doorsys/final.dump"
  ;;
*)
  fail "no recipe $recipe"
  ;;
esac
finish
