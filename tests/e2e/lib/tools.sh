# Shared by the end-to-end scripts of maint and convert (after common.sh).
users() { python3 "$lib/user_file.py" "$@"; }

# run_tool DIR PROGRAM ARGS...: the program headless in DIR, its screen in DIR/dump, its
# exit code in DIR/status.
run_tool() {
  local dir=$1 program=$2; shift 2
  set +e
  (cd "$dir" && KAVRO_CONSOLE=none KAVRO_SCREEN_DUMP="$dir/dump" timeout 30 "$bin/$program" "$@" \
    </dev/null >"$dir/stdout" 2>"$dir/stderr")
  echo $? > "$dir/status"
  set -e
}

# row DIR N: row N of the screen the program left, trailing spaces removed.
row() { dump "$1/dump" row "$2" | sed 's/ *$//'; }
# rows DIR: the 25 rows of that screen, one a line, trailing spaces removed.
rows() { dump "$1/dump" rows | sed 's/ *$//'; }
attr() { dump "$1/dump" attr "$2" "$3"; }

# records FILE SIZE INDEX...: the records at those indexes (from 0), one after another.
records() {
  local file=$1 size=$2; shift 2
  for i in "$@"; do dd if="$file" bs="$size" skip="$i" count=1 status=none; done
}

# last_call_of FILE INDEX: the last call of record INDEX (from 0) of a 1070-byte user file,
# month/day/year as the programs show it.
last_call_of() {
  python3 -c 'import struct, sys
with open(sys.argv[1], "rb") as f:
    f.seek(1070 * int(sys.argv[2]) + 1041)
    print("%d/%d/%d" % struct.unpack("<HHH", f.read(6)))' "$1" "$2"
}

# The directory's entries, space-separated.
entries() { (cd "$1" && ls -A | tr '\n' ' ' | sed 's/ $//'); }

# kill_at_every_file_call SETUP VERIFY PROGRAM ARGS...: runs the program once under strace
# to count its file system calls, then once for each of them with SIGKILL delivered as it
# enters that call (signalled_runs.py), in a directory that SETUP DIR fills afresh; VERIFY
# DIR WHAT judges what the kill left. Sets `kills` to the number of runs killed and
# `killed_at` to their calls. With kill_in set, every run is in that directory, which SETUP
# DIR puts back as it was instead: one whose files another program holds open meanwhile.
kill_at_every_file_call() {
  local setup=$1 verify=$2 program=$3; shift 3
  local d python
  # Debian's, which starts at once where a version manager's shim comes first on the path.
  python=$(pyte_python)
  kill_run_dir() {  # NAME: the directory of a run, ready for it, in $d
    d="${kill_in:-$work/$1}"
    if [ -z "${kill_in:-}" ]; then rm -rf "$d" && mkdir "$d"; fi
    "$setup" "$d"
  }
  kill_run_dir reference
  (cd "$d" && KAVRO_CONSOLE=none "$python" "$lib/signalled_runs.py" calls -- "$bin/$program" "$@" </dev/null) \
    > "$work/calls"
  kills=0
  killed_at=()
  local name count n status
  while read -r name count; do
    for n in $(seq "$count"); do
      kill_run_dir killed
      set +e
      (cd "$d" && KAVRO_CONSOLE=none "$python" "$lib/signalled_runs.py" at "$name" "$n" KILL -- \
        "$bin/$program" "$@" </dev/null)
      status=$?
      set -e
      if [ "$status" -ne 137 ]; then
        fail "$program was not killed at $name #$n (exit status $status)"
        continue
      fi
      kills=$((kills + 1))
      killed_at+=("$name")
      "$verify" "$d" "$name #$n"
    done
  done < "$work/calls"
}
