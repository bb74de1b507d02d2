# Shared by the end-to-end scripts of programs that share one user file: a headless node that
# just holds the file; the locks the kernel shows on the file. Sourced after common.sh.
node_pids="$work/node.pids"  # the timeouts over the programs still running, one a line

# in_background DIR EXIT COMMAND...: COMMAND in DIR in the background under a time-out, its
# exit code written to EXIT when it ends.
in_background() {
  local d=$1 exit_file=$2; shift 2
  (cd "$d" || exit 1; timeout 100 "$@" & echo $! >> "$node_pids"; status=0; wait $! || status=$?; echo "$status" > "$exit_file") &
}
# SIGTERM to a time-out reaches its program too: a node ends on its carrier-lost path.
stop_nodes() {
  [ -e "$node_pids" ] && while read -r pid; do kill "$pid" 2>/dev/null || true; done < "$node_pids"
  wait 2>/dev/null || true
}
# Replaces the trap of common.sh or tmux.sh, and does what it did too.
trap 'stop_nodes; ! declare -F tmux_stop >/dev/null || tmux_stop; rm -rf "$work"' EXIT

# locks FILE: FILE's locks as the kernel lists them, on the inode of its lock file beside it
# (users.lck for users.dat), where the programs take them; one "KIND RANGE" a line (READ or
# WRITE; RANGE "use" for the byte at 2^40 that holds the file in use, else FIRST-LAST),
# sorted. Nothing when no program has a lock there, or there is no lock file.
locks() {
  local lock_file=${1%.*}.lck
  [ -e "$lock_file" ] || return 0
  local key; key=$(stat -c '%Hd %Ld %i' "$lock_file" | awk '{ printf "%02x:%02x:%s", $1, $2, $3 }')
  # A line: "N: OFDLCK ADVISORY READ PID DEV:INODE FIRST LAST"; waiters have "->" after N.
  awk -v key="$key" -v use=1099511627776 '$2 != "->" && $6 == key {
    print $4, ($7 == use && $8 == use ? "use" : $7 "-" $8) }' /proc/locks | sort
}

# locks_become FILE TEXT [SECONDS]: waits (SECONDS, 10 unless given, at most) until
# `locks FILE` prints TEXT.
locks_become() {
  for _ in $(seq $((${3:-10} * 20))); do [ "$(locks "$1")" = "$2" ] && return 0; sleep 0.05; done
  echo "locks on $1: '$(locks "$1" | tr '\n' ',')', not '$(printf '%s' "$2" | tr '\n' ',')'" >&2
  return 1
}

# hold_file DIR: a node that holds DIR/users.dat and does nothing: usered headless in DIR
# (a control file of a local logon), its keyboard a FIFO kept open that types Enter at the
# logon and then nothing; returns once its use of the file shows among the locks. Its own
# files are $work/holder.*, so that DIR keeps only the game's.
# release_file: that node quits (Q); returns once it has ended with exit code 0.
hold_file() {
  local d=$1 fd
  rm -f "$work/holder.keys" "$work/holder.exit" && mkfifo "$work/holder.keys"
  exec {fd}<>"$work/holder.keys"
  holder_keys=$fd
  in_background "$d" "$work/holder.exit" env KAVRO_CONSOLE=none KAVRO_KEYBOARD="$work/holder.keys" \
    KAVRO_SCREEN_DUMP="$work/holder.dump" "$bin/usered" </dev/null >/dev/null 2>"$work/holder.stderr"
  printf '\r' >&"$fd"
  locks_become "$d/users.dat" "READ use"
}
# holding DIR: the node still runs and its use is the only lock on DIR/users.dat. A program
# that just ended may have its locks listed a moment longer: the kernel may close a dead
# process's files after its parent has seen it go, so a lock has 2 s to leave.
holding() { [ ! -e "$work/holder.exit" ] && locks_become "$1/users.dat" "READ use" 2; }
release_file() {
  printf 'q' >&"$holder_keys"
  for _ in $(seq 200); do [ -s "$work/holder.exit" ] && break; sleep 0.05; done
  exec {holder_keys}>&-
  rm -f "$work/holder.keys"
  [ "$(cat "$work/holder.exit" 2>/dev/null)" = 0 ] || { echo "holder: exit code '$(cat "$work/holder.exit" 2>/dev/null)'" >&2; return 1; }
}

# set_fields FILE N FIELD TEXT...: writes each TEXT into field FIELD (city or state) of
# record N (from 1) of a user file of the new layout as the editor does (user_file.py).
set_fields() { python3 "$lib/user_file.py" fields "$@"; }
