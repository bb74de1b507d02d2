# Shared by the end-to-end scripts of usered as a door: the door headless with its caller on
# any kind of line. Sourced after common.sh.
python=$(pyte_python)
source "$lib/tmux.sh"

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

city_of_record() {  # N
  python3 -c "
import sys
d = open('$dir/users.dat', 'rb').read()[($1 - 1) * 1070:$1 * 1070]
print(d[529 + 1:529 + 1 + d[529]].decode('cp437'))"
}

# The lines other than a TCP port.

# start_line DIR LINE [ENV...]: usered headless in DIR, its caller on COM1 wired as LINE
# (KAVRO_COM1); the sysop's screen is the dump DIR/final.dump, the exit code goes to DIR/exit.
start_line() {
  dir=$1; local line=$2; shift 2
  exit_dir=$dir
  rm -f "$dir/exit"
  (cd "$dir" && status=0 && env KAVRO_CONSOLE=none KAVRO_COM1="$line" KAVRO_SCREEN_DUMP="$dir/final.dump" "$@" \
     timeout 60 "$bin/usered" </dev/null >"$dir/stdout" 2>"$dir/stderr" || status=$?; echo "$status" > "$dir/exit") &
}

# listening PORT: waits (10 s at most) until a socket listens on that port of 127.0.0.1,
# without connecting to it: the door's line takes the first caller who does.
listening() {
  local entry; entry=$(printf '0100007F:%04X 00000000:0000 0A' "$1")
  for _ in $(seq 100); do grep -q "$entry" /proc/net/tcp && return 0; sleep 0.1; done
  return 1
}

# appears PATH: waits (10 s at most) until PATH exists.
appears() { for _ in $(seq 100); do [ -e "$1" ] && return 0; sleep 0.1; done; return 1; }

# pane_shows_whole [utf8]: the client's pane against the dump, rows 1-24, on a line that homes after a clear.
pane_shows_whole() {
  "$python" "$lib/line_screen.py" whole "$dir/final.caller.bin.pane" "$dir/final.caller.bin" "$dir/final.dump" "$@"
}
users_whole() { [ "$(stat -c %s "$dir/users.dat")" -eq $((12 * 1070)) ]; }
