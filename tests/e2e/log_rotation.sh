#!/usr/bin/env bash
# The guide's logrotate file for KAVRO_LOG, run by logrotate itself (its state in a file of the
# test's own, the log's path and the account the test's): the log's lines move to
# failures.log.1 as they were, a new empty log takes the next program's line, and the
# rotation after that compresses the first.
source "$(dirname "$0")/lib/common.sh"
src="$(cd "$(dirname "$0")/../.." && pwd)"
game="$work/game"
mkdir "$game"
log="$game/failures.log"
sed "s#/srv/bbs/kavro/failures.log#$log#; s#bbs bbs#$(id -un) $(id -gn)#g" \
  "$src/docs/examples/kavro-log.logrotate" >"$work/kavro.logrotate"
check "the recipe names the guide's log and an account" grep -q "^$log {" "$work/kavro.logrotate"

# fail_once: a refused start, which every program logs with its reason (exit code 2).
fail_once() {
  set +e
  (cd "$game" && KAVRO_LOG="$log" KAVRO_DOS=none KAVRO_CONSOLE=none timeout 20 "$bin/maint" </dev/null \
    >/dev/null 2>&1)
  local code=$?
  set -e
  [ "$code" -eq 2 ]
}
rotate() { logrotate -f -s "$work/state" "$work/kavro.logrotate" 2>>"$work/logrotate.err"; }

check "a refused start logs its line" fail_once
check "... and another" fail_once
cp "$log" "$work/before"
check "the log holds the two lines" [ "$(grep -c 'KAVRO_DOS' "$log")" -eq 2 ]

check "logrotate rotates the log" rotate
cat "$work/logrotate.err" >&2
check "failures.log.1 holds the lines as they were" cmp -s "$game/failures.log.1" "$work/before"
check "a new, empty failures.log is in its place" bash -c "[ -f '$log' ] && [ ! -s '$log' ]"
check "the new log has the permissions the programs give it" [ "$(stat -c %a "$log")" = 644 ]

check "the next refused start logs its line" fail_once
check "... in the new log" [ "$(grep -c 'KAVRO_DOS' "$log")" -eq 1 ]
check "failures.log.1 is as it was" cmp -s "$game/failures.log.1" "$work/before"

check "logrotate rotates the log again" rotate
check "the first rotation's lines are compressed, as they were" \
  bash -c "zcat '$game/failures.log.2.gz' | cmp -s - '$work/before'"
check "the second rotation's line is in failures.log.1" [ "$(grep -c 'KAVRO_DOS' "$game/failures.log.1")" -eq 1 ]
finish
