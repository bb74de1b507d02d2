#!/usr/bin/env bash
# The sysop's screen on a terminal smaller than 80x25, in tmux: the status row is on the
# terminal's bottom row, the top rows above it as far as they fit, the columns beyond the
# terminal's width cut; that row first says what size the screen needs, then gives way to
# the status row. Resized to 80x25, the terminal shows the whole screen again.
source "$(dirname "$0")/lib/common.sh"
"$bin/make_demo_data" "$work" >/dev/null
source "$lib/tmux.sh"

cursor() { tmux_ display -p -t "$at" '#{cursor_x} #{cursor_y}'; }

# same_screen SMALL WHOLE W H: the small pane's rows 1..H-1 are the whole screen's first
# rows, cut to W columns, and its bottom row is the status row's name and title (the time
# ticks).
same_screen() {
  local small=$1 whole=$2 w=$3 h=$4
  diff <(python3 "$lib/tmux_screen.py" "$small" rows 1 $((h - 1)) "$w") \
       <(python3 "$lib/tmux_screen.py" "$whole" rows 1 $((h - 1)) "$w") >&2 &&
    [ "$(python3 "$lib/tmux_screen.py" "$small" text 1 "$h" 60)" = "$(python3 "$lib/tmux_screen.py" "$whole" text 1 25 60)" ]
}

for size in 80x24 60x20; do
  w=${size%x*} h=${size#*x}
  shrink() { tmux_ resize-window -t door -x "$w" -y "$h"; }
  tmux_start "$work" "'$bin/usered'" shrink
  check "$size: the bottom row says the size needed" \
    wait_for 1 "$h" "terminal is ${size}; the sysop's screen needs 80x25"
  check "$size: the logon box on the top rows" [ "$(shown text 1 3 22)" = "│          Local Logon" ]
  keys Enter
  check "$size: the record screen's top rows" wait_for 3 2 "KAVRO USER EDITOR"
  check "$size: then the status row on the bottom row" door_is_up 1 "$h"
  check "$size: the caller's name at its left" [ "$(shown text 1 "$h" 13)" = "JORVE MALTRY " ]
  check "$size: the size is said no more" [ "$(tmux_ capture-pane -p -t door | grep -c 'screen needs')" = 0 ]
  cp "$work/pane" "$work/pane.small"
  small_cursor=$(cursor)

  tmux_ resize-window -t door -x 80 -y 25
  check "$size to 80x25: the status row on row 25" door_is_up 1
  check "$size to 80x25: the whole width" [ "$(shown text 79 1 1)" = "╗" ]
  check "$size to 80x25: the commands' rows" [ "$(shown text 2 12 15)" = "[,] Previous   " ]
  cp "$work/pane" "$work/pane.whole"
  check "$size: the rows shown were the screen's own" same_screen "$work/pane.small" "$work/pane.whole" "$w" "$h"
  check "$size: the cursor was where it is on the whole screen" [ "$small_cursor" = "$(cursor)" ]
  keys q
  check "$size: Q ends usered with exit code 0" exited_with 0
done
finish
