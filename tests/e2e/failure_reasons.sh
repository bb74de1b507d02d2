#!/usr/bin/env bash
# A node set up wrong says why it ended where a sysop looks: one line on standard error and
# one in the KAVRO_LOG file (time, node, program, what happened, what to do), the exit code
# that of every setup error (0). Nodes that fail at the same moment share one log with
# whole lines.
source "$(dirname "$0")/lib/common.sh"
source "$lib/door.sh"

stamp='^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} '

# fail_run DIR LOG [ENV OPTION...]: usered headless in DIR, COM1 a listener nobody calls, the
# reasons to LOG, the sysop's screen to DIR/final.dump; the exit code in $status.
fail_run() {
  local d=$1 log=$2; shift 2
  set +e
  (cd "$d" && env "$@" KAVRO_CONSOLE=none KAVRO_COM1="tcp:127.0.0.1:$(free_port)" KAVRO_LOG="$log" \
    KAVRO_SCREEN_DUMP="$d/final.dump" timeout 20 "$bin/usered" </dev/null >"$d/stdout" 2>"$d/stderr")
  status=$?
  set -e
}

# one_line FILE PATTERN: FILE holds one line, and it matches the extended regular expression.
one_line() { [ "$(wc -l < "$1")" = 1 ] && grep -Eq "$2" "$1"; }

# reasoned NAME DIR LOG CAUSE: the checks every case shares.
reasoned() {
  local name=$1 d=$2 log=$3 cause=$4
  check "$name: exit code 0" [ "$status" = 0 ]
  check "$name: standard error holds one line naming the cause" one_line "$d/stderr" "$stamp$cause"
  check "$name: the log holds the same one line" cmp -s "$d/stderr" "$log"
}

door_dir "$work/nodrop" ""
rm "$work/nodrop/DOOR.SYS"
fail_run "$work/nodrop" "$work/nodrop.log"
reasoned "no drop file" "$work/nodrop" "$work/nodrop.log" \
  "node 1 usered: cannot open the drop file ${work//./\\.}/nodrop/DOOR\.SYS: missing; check that the BBS writes it there \(/P names the directory\) and BBSTYPE in the control file$"
check "no drop file: the sysop's screen says it as it always did" \
  grep -q '^ERROR: Cannot load DOOR.SYS *$' <(head -25 "$work/nodrop/final.dump")

door_dir "$work/com2" ""
sed -i '1s/^COM1:/COM2:/' "$work/com2/DOOR.SYS"
fail_run "$work/com2" "$work/com2.log"
reasoned "DOOR.SYS naming COM2, only COM1 wired" "$work/com2" "$work/com2.log" \
  "node 1 usered: DOOR\.SYS names COM2, but only KAVRO_COM1 is wired; set KAVRO_COM2 or correct the drop file$"

door_dir "$work/nofossil" "FOSSIL"
fail_run "$work/nofossil" "$work/nofossil.log" -u KAVRO_FOSSIL
reasoned "FOSSIL with none loaded" "$work/nofossil" "$work/nofossil.log" \
  "node 1 usered: the FOSSIL driver did not initialise COM1; load one \(KAVRO_FOSSIL=loaded\), or take FOSSIL out of the control file for the internal driver$"

# Twenty nodes refused at the same moment, each with its own node number, one log.
door_dir "$work/many" ""
sed -i '1s/^COM1:/COM3:/' "$work/many/DOOR.SYS"
for n in $(seq 20); do
  (cd "$work/many" && KAVRO_CONSOLE=none KAVRO_LOG="$work/many.log" timeout 20 "$bin/usered" "/N$n" \
    </dev/null >/dev/null 2>/dev/null) &
done
wait
check "twenty nodes at once: twenty lines in the log" [ "$(wc -l < "$work/many.log")" = 20 ]
check "twenty nodes at once: every line whole" [ "$(grep -Ec "${stamp}node [0-9]+ usered: DOOR\.SYS names COM3, but no KAVRO_COM1\.\.KAVRO_COM4 is wired; set KAVRO_COM3 or correct the drop file$" "$work/many.log")" = 20 ]
check "twenty nodes at once: each node once" \
  [ "$(grep -Eo 'node [0-9]+' "$work/many.log" | sort -u | wc -l)" = 20 ]

# A log that cannot be opened stops nothing, and is said once on standard error.
fail_run "$work/com2" "$work/no/such/dir/nodes.log"
check "an unopenable log: exit code 0" [ "$status" = 0 ]
check "an unopenable log: the line, then one line saying so" \
  [ "$(sed -n 2p "$work/com2/stderr")|$(wc -l < "$work/com2/stderr")" = \
    "KAVRO_LOG: cannot open $work/no/such/dir/nodes.log: No such file or directory|2" ]
finish
