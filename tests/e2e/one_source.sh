#!/usr/bin/env bash
# The KAVRO_ settings and the exit codes are written once, in docs/reference/: the Linux
# start's code reads exactly those settings and the programs end with exactly those codes,
# and README, the sysop's guide and the manual pages list them, no more and no fewer. The
# checker is shown to refuse each kind of disagreement, in copies of the documents.
source "$(dirname "$0")/lib/common.sh"
root="$(cd "$lib/../../.." && pwd)"
checker() { python3 "$lib/one_source.py" "$root" "$@" 2>"$work/checker.err"; }

check "the code, README, the guide and the manual pages agree with docs/reference" checker
cat "$work/checker.err" >&2

# refused WHAT NAME SED-SCRIPT FILE: the checker refuses FILE changed by the script, read
# in place of the document or source NAME, and says why.
refused() {
  local what=$1 name=$2 script=$3 file=$4
  sed "$script" "$file" >"$work/changed"
  check "the checker sees that the script changes $name" bash -c "! cmp -s '$file' '$work/changed'"
  check "the checker refuses $what" bash -c "! python3 '$lib/one_source.py' '$root' '$name=$work/changed' 2>/dev/null"
}
refused "a README without the KAVRO_VIDEO row" readme '/^| `KAVRO_VIDEO` |/d' "$root/README.md"
refused "a guide that names a setting the programs do not read" guide \
  's/`KAVRO_LOCK_WAIT` seconds/`KAVRO_LOCK_TIME` seconds/' "$root/docs/sysop-guide.md"
refused "a guide's settings row worded otherwise than the source" guide \
  '/^| `KAVRO_LOG` |/s/appends its line to/writes to/' "$root/docs/sysop-guide.md"
refused "a guide without the exit code 32" guide '/^| `32` | `users.dat` stayed/d' "$root/docs/sysop-guide.md"
refused "a kavro-usered(1) without the exit code 203" kavro-usered 's/^\.B 203$/.B 204/' \
  "$root/docs/man/kavro-usered.1"
refused "a kavro-maint(1) that lists an exit code of convert's" kavro-maint 's/^\.B 64$/.BR 64 ", " 65/' \
  "$root/docs/man/kavro-maint.1"
refused "a README exit code row worded otherwise than the source" readme '/^| `65` | convert |/s/layout/format/' \
  "$root/README.md"
refused "a settings source without a setting the code reads" settings '/^KAVRO_SHARE /d' \
  "$root/docs/reference/settings.txt"
refused "an exit code source without a code the programs end with" exit-codes '/^65 | /d' \
  "$root/docs/reference/exit-codes.txt"
refused "an exit code source with a code the programs never end with" exit-codes 's/^73 | exit/74 | exit/' \
  "$root/docs/reference/exit-codes.txt"
finish
