# A program at a real terminal: an 80x25 pane of a tmux server of the script's own, read as
# a person sees it (capture-pane, colours included). Every wait is for what the pane shows or
# for the program's exit, with a time-out, never a fixed sleep. Sourced after common.sh.

# Each start gets a server of its own: a new session on a server that is still going down
# after kill-server fails with "server exited unexpectedly".
tmux_runs=0
sock="kavro-e2e-$$-0"
tmux_() { tmux -L "$sock" -f /dev/null "$@"; }
tmux_stop() { for n in $(seq 0 "$tmux_runs"); do tmux -L "kavro-e2e-$$-$n" kill-server 2>/dev/null || true; done; }
trap 'tmux_stop; rm -rf "$work"' EXIT

# tmux_start DIR COMMAND [SETUP]: COMMAND in DIR in the pane "door", its exit code then
# written to DIR/exit. SETUP, a shell function, runs against the new server before COMMAND
# starts, so that hooks it sets are in place for the program's first byte.
tmux_start() {
  exit_dir=$1
  local command=$2 setup=${3:-}
  tmux_ kill-server 2>/dev/null || true
  tmux_runs=$((tmux_runs + 1))
  sock="kavro-e2e-$$-$tmux_runs"
  rm -f "$exit_dir/exit" "$exit_dir/go"
  # The pane stays after the exit, so that the last screen can still be read.
  tmux_ new-session -d -x 80 -y 25 -s door \
    "cd '$exit_dir' && while [ ! -e go ]; do sleep 0.05; done; $command; echo \$? > '$exit_dir/exit'; sleep 30"
  [ -z "$setup" ] || "$setup"
  touch "$exit_dir/go"
}

# tmux_also NAME COMMAND: COMMAND in DIR of the last tmux_start, in a second 80x25 session
# NAME of the same server; its pane stays a while after it ends. Set `at` to NAME to type
# there and read it.
tmux_also() { tmux_ new-session -d -x 80 -y 25 -s "$1" "cd '$exit_dir' && $2; sleep 30"; }

# The session that keys, capture and cursor_at work on.
at=door

keys() { tmux_ send-keys -t "$at" "$@"; }

# capture: the pane as it is now, kept for `shown`; shown text COL ROW LEN | colours COL ROW
capture() { tmux_ capture-pane -e -p -t "$at" > "$work/pane"; }
shown() { python3 "$lib/tmux_screen.py" "$work/pane" "$@"; }
pane() { capture && shown "$@"; }

# wait_for COL ROW TEXT: until the pane shows TEXT there (10 s at most); the capture that
# showed it stays for `shown`.
wait_for() {
  local deadline=$((SECONDS + 10))
  while :; do
    capture
    [ "$(shown text "$1" "$2" "${#3}")" = "$3" ] && return 0
    [ "$SECONDS" -lt "$deadline" ] || break
    sleep 0.05
  done
  echo "  row $2 shows: $(shown text 1 "$2" 80)" >&2
  return 1
}

# door_is_up [NODE] [ROW]: until the pane's row ROW (the bottom one, 25) is the status row of
# a door that is up, on node NODE if given (status_row.py; 10 s at most).
door_is_up() {
  local row=${2:-25} deadline=$((SECONDS + 10))
  until capture && python3 "$lib/status_row.py" "$work/pane" "$row" ${1:+"$1"} 2>"$work/status_row.err"; do
    [ "$SECONDS" -lt "$deadline" ] || { cat "$work/status_row.err" >&2; return 1; }
    sleep 0.05
  done
}

# wait_shows TEXT: until the pane shows TEXT anywhere (10 s at most).
wait_shows() {
  local deadline=$((SECONDS + 10))
  until tmux_ capture-pane -p -t "$at" | grep -qF -- "$1"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}

# wait_gone COL ROW TEXT: until the pane no longer shows TEXT there (10 s at most).
wait_gone() {
  local deadline=$((SECONDS + 10))
  while :; do
    capture
    [ "$(shown text "$1" "$2" "${#3}")" != "$3" ] && return 0
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}

# cursor_at COL ROW (1-based): until the pane's cursor is there (10 s at most).
cursor_at() {
  local deadline=$((SECONDS + 10))
  while :; do
    [ "$(tmux_ display -p -t "$at" '#{cursor_x} #{cursor_y}')" = "$(($1 - 1)) $(($2 - 1))" ] && return 0
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}

colors_are() { [ "$(pane colors "$1" "$2")" = "$3" ]; }

# running: the program has not exited yet.
running() { [ ! -e "$exit_dir/exit" ]; }

# exited_with CODE: once the program has exited (10 s at most), it did with CODE.
exited_with() {
  local deadline=$((SECONDS + 10))
  until [ -s "$exit_dir/exit" ]; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.05
  done
  [ "$(cat "$exit_dir/exit")" = "$1" ]
}
