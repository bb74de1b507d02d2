# Shared by the end-to-end scripts of usered as a door: a caller on a TCP line, the sysop at
# a tmux pane. Sourced after common.sh.
python=$(pyte_python)
runs=0
sock="kavro-e2e-$$-0"
tmux_() { tmux -L "$sock" -f /dev/null "$@"; }
stop_servers() { for n in $(seq 0 "$runs"); do tmux -L "kavro-e2e-$$-$n" kill-server 2>/dev/null || true; done; }
trap 'stop_servers; rm -rf "$work"' EXIT

# door_dir DIR DRIVER_LINE: the demo data, a control file for DOOR.SYS (plus DRIVER_LINE)
# and a DOOR.SYS of a real layout whose caller is on COM1 at 19200 bits/s.
door_dir() {
  mkdir -p "$1"
  "$bin/make_demo_data" "$1" >/dev/null
  sed -i 's/^BBSTYPE LOCAL/BBSTYPE DOORSYS/' "$1/kavro.cfg"
  [ -z "$2" ] || printf '%s\r\n' "$2" >> "$1/kavro.cfg"
  sed '1s/^COM4/COM1:/' "$fixtures/DOOR.SYS.com4-short.crlf" > "$1/DOOR.SYS"
}
fixtures="$(cd "$lib/../.." && pwd)/fixtures/dropfiles"

# start DIR ENV...: usered in DIR at an 80x25 tmux pane whose output is kept in DIR/sysop.raw,
# COM1 a TCP line on a free loopback port (in $port).
start() {
  dir=$1; shift
  port=$(free_port)
  runs=$((runs + 1))
  sock="kavro-e2e-$$-$runs"
  tmux_ new-session -d -x 80 -y 25 -s door \
    "cd '$dir' && while [ ! -e go ]; do sleep 0.05; done; env TERM=xterm-256color KAVRO_COM1=tcp:127.0.0.1:$port KAVRO_SCREEN_DUMP='$dir/final.dump' $* '$bin/usered'; echo \$? > '$dir/exit'; sleep 30"
  tmux_ pipe-pane -t door "cat > '$dir/sysop.raw'"
  touch "$dir/go"
}
exited_with() {  # CODE
  for _ in $(seq 100); do [ -s "$dir/exit" ] && break; sleep 0.1; done
  [ "$(cat "$dir/exit" 2>/dev/null)" = "$1" ]
}
caller() { "$python" "$lib/caller.py" "$port" "$dir/final.caller.bin" "$@"; }
saw() { "$python" "$lib/sysop_stream.py" "$dir/sysop.raw" "$@"; }
city_of_record() {  # N
  python3 -c "
import sys
d = open('$dir/users.dat', 'rb').read()[($1 - 1) * 1070:$1 * 1070]
print(d[529 + 1:529 + 1 + d[529]].decode('cp437'))"
}

