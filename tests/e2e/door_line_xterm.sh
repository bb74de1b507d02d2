#!/usr/bin/env bash
# Real xterms call the door on a TCP line with no options, so that the line asks each
# terminal which character set it draws: one set to ISO 8859-1 (xterm -en ISO-8859-1), an
# 8-bit terminal that takes the box line's last two UTF-8 bytes for C1 controls and so moves
# one column for it as UTF-8 would, and one in UTF-8. Inside each, a raw client passes the
# bytes both ways; once the record screen is there the xterm prints its screen (ESC[i) and
# the client hangs up.
# - The Latin-1 xterm gets the PC bytes: UTF-8 there would put a 0x90 (a C1 control that
#   opens a control string) in every double box line and swallow rows. Its screen, each
#   Latin-1 cell read back as the PC byte it shows, is the sysop's on rows 1-24 with every
#   row in place (line_screen.py whole).
# - The UTF-8 xterm gets UTF-8, and its screen is the sysop's on rows 1-24.
source "$(dirname "$0")/lib/common.sh"
source "$lib/door.sh"

for program in xterm Xvfb; do
  command -v "$program" >/dev/null || { echo "FAIL: no $program (scripts/install-deps.sh installs it)" >&2; exit 1; }
done

# An X server of the test's own, on a display it chooses.
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$work/display" 2>/dev/null &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; tmux_stop; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
display=":$(head -n1 "$work/display")"

# pane DIR ENCODING: the xterm's printed rows as a pane of line_screen.py, its cursor last;
# for Latin-1 each cell as the PC byte the xterm was sent for it.
pane() {
  python3 - "$1" "$2" <<'EOF'
import sys
there, encoding = sys.argv[1:3]
rows = open(there + "/printed", encoding="utf-8").read().split("\n")[:25]
if encoding == "latin-1":
    rows = ["".join(bytes([ord(c)]).decode("cp437") if ord(c) < 256 else c for c in row) for row in rows]
with open(there + "/final.caller.bin.pane", "w", encoding="utf-8") as f:
    f.write("\n".join(rows) + "\n" + open(there + "/final.caller.bin.cursor").read())
EOF
}

# has BYTES FILE: FILE holds the bytes (printf escapes).
has() { grep -qF "$(printf "$1")" "$2"; }

for terminal in latin-1 utf-8; do
  there="$work/$terminal"
  door_dir "$there" ""
  dir=$there
  port=$(free_port)
  start_line "$there" "tcp:127.0.0.1:$port"
  encoding=(); [ "$terminal" = latin-1 ] && encoding=(-en ISO-8859-1)
  check "$terminal xterm: the caller gets the record screen, and the xterm prints it" \
    env DISPLAY="$display" LANG=C.UTF-8 LC_ALL=C.UTF-8 timeout 30 xterm "${encoding[@]}" -geometry 80x25 \
    -xrm "XTerm*printerCommand: cat > '$there/printed'" -xrm 'XTerm*printAttributes: 0' \
    -e python3 "$lib/xterm_caller.py" "$port" "$there/final.caller.bin" "$there/printed"
  check "$terminal xterm: the hang-up ends the door with exit code 0" exited_with 0
  check "$terminal xterm: the printed screen is there" [ -s "$there/final.caller.bin.cursor" ]
  pane "$there" "$terminal"
  if [ "$terminal" = latin-1 ]; then
    check "latin-1 xterm: the line sends the PC bytes (the frame's 0xCD, no UTF-8 box line)" \
      bash -c "grep -qF $'\xcd' '$there/final.caller.bin' && ! grep -qF $'\xe2\x95\x90' '$there/final.caller.bin'"
    check "latin-1 xterm: its screen is the sysop's on rows 1-24, every row in place" pane_shows_whole
  else
    check "utf-8 xterm: the line sends UTF-8 (the frame's box line U+2550)" has '\xe2\x95\x90' "$there/final.caller.bin"
    check "utf-8 xterm: its screen is the sysop's on rows 1-24" pane_shows_whole utf8
  fi
done
finish
