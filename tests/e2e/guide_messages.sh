#!/usr/bin/env bash
# The sysop's guide's tables of messages and exit codes: every message it lists is a text
# of the programs' code and every exit code one they can end with; and the checker itself
# refuses a message the code does not have, an exit code it never gives and a wrong name.
source "$(dirname "$0")/lib/common.sh"
root="$(cd "$lib/../../.." && pwd)"
guide="$root/docs/sysop-guide.md"
checker() { python3 "$lib/guide_messages.py" "$1" "$root" 2>"$work/checker.err"; }

check "every message and exit code in the guide is the programs'" checker "$guide"
cat "$work/checker.err" >&2

# A message of the code and the row under the chapter's heading, in a guide of its own.
one_row() {
  printf '## Messages and exit codes\n\n| message | shown | meaning |\n|---|---|---|\n%s\n' \
    '| `All done.` | local screen | a text of the code |' "$1" > "$work/guide.md"
}
one_row '| `Removing <alias>....` | local screen | a text of the code |'
check "the checker takes a row of the code's text" checker "$work/guide.md"
one_row '| `32` | `sharing violation` | as the run-time names it |'
check "the checker takes an I/O error with the run-time's name" checker "$work/guide.md"
one_row '| `73` | the directory already has the demo files |'
check "the checker takes an exit code that a program's main returns" checker "$work/guide.md"
one_row '| `<dir> already has <files>; nothing was written (--force overwrites them)` | stderr | the demo data generator |'
check "the checker takes a message of the demo data generator" checker "$work/guide.md"
for row in '| `Carrier Dropped, returning to BBS!` | local screen | a text the code does not have |' \
           '| `Removing <alias>...!` | local screen | a fixed part the code does not have |' \
           '| `7` | never |' \
           '| `5` | `file not found` | a name the run-time gives another code |'; do
  one_row "$row"
  check "the checker refuses the row $row" bash -c "! python3 '$lib/guide_messages.py' '$work/guide.md' '$root' 2>/dev/null"
done
finish
