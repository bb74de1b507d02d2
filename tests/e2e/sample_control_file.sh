#!/usr/bin/env bash
# The sample control file docs/examples/kavro.cfg: every keyword the door's reader knows has
# a line of its own there (a setting, or one that is off after ";"), and so has it in the
# manual page's CONTROL FILE section; every BBSTYPE name is explained. The door reads the
# file as it stands: at a local logon the sysop's name and the status line's colours are the
# file's, and as a door for the guide's remote node it reads the drop file BBSTYPE names.
source "$(dirname "$0")/lib/common.sh"
source "$lib/tools.sh"
src="$(cd "$(dirname "$0")/../.." && pwd)"
sample="$src/docs/examples/kavro.cfg"

# The keywords as the reader compares them, the BBSTYPE names of the drop-file table.
reader_keywords=$(grep -oE '(keyword == |\{)"[A-Z][A-Z0-9]*"' "$src/door/setup/control_file.cpp" |
  grep -oE '"[A-Z0-9]+"' | tr -d '"' | sort -u)
bbs_types=$(grep -oE '\{drop_[a-z0-9_]+, "[A-Z0-9]+"' "$src/door/setup/drop_file.cpp" | grep -oE '"[A-Z0-9]+"' |
  tr -d '"' | sort -u)
check "the reader's keywords are found" [ "$(wc -w <<<"$reader_keywords")" -ge 20 ]
check "the drop-file table's BBSTYPE names are found" [ "$(wc -w <<<"$bbs_types")" -ge 13 ]

# A keyword's line, set or off: the keyword first, or straight after the ";".
sample_keywords=$(grep -oE '^;?[A-Z][A-Z0-9]*( |$)' "$sample" | tr -d '; ' | sort -u)
manual_section=$(sed -n '/^\.SH CONTROL FILE/,/^\.SH DROP FILES/p' "$src/docs/man/kavro-usered.1")
for keyword in $reader_keywords; do
  check "the sample has a line for $keyword" grep -qx "$keyword" <<<"$sample_keywords"
  check "kavro-usered(1)'s CONTROL FILE section names $keyword" grep -qw "$keyword" <<<"$manual_section"
done
types_explained=$(sed -n '/^; Which drop file/,/^BBSTYPE/p' "$sample")
for name in $bbs_types; do
  check "the sample explains BBSTYPE $name" grep -qw "$name" <<<"$types_explained"
done

# A setting's value as the door takes it: the last line that sets it.
setting() { sed -n "s/^$1 //p" "$sample" | tail -1; }
game="$work/game"
mkdir "$game"
"$bin/make_demo_data" "$game" >/dev/null
cp "$sample" "$game/kavro.cfg"
cd "$game"

# A local logon (/L wins over BBSTYPE) answered with Enter: the caller is the file's sysop.
run_headless $'\rq' /L
check "a local logon on the sample ends with Q, exit code 0" [ "$status" -eq 0 ]
sysop="$(setting SYSOPFIRST) $(setting SYSOPLAST)"
status_line=$(dump "$work/dump" row 25)
check "the status line shows the file's sysop, ${sysop^^}" [ "${status_line#"${sysop^^} "}" != "$status_line" ]
colours=$(printf '%X%X' "$(setting STATBACK)" "$(setting STATFORE)")
check "the status line has the file's colours ($colours)" [ "$(dump "$work/dump" attr 1 25)" = "$colours" ]
check "the door found nothing wrong in the file" bash -c "! grep -q 'ERROR' '$work/dump'"

# As a door on the guide's remote node, whose caller is on standard I/O (here at its end
# at once): the drop file is the one BBSTYPE names.
bbs_type=$(setting BBSTYPE)
drop_file=$(grep -E "^;.* $bbs_type +[A-Z0-9]+\.[A-Z]+" "$sample" | sed -E "s/.* $bbs_type +([A-Z0-9]+\.[A-Z]+).*/\1/")
cp -r "$src/docs/examples/remote" "$work/remote"
KAVRO_COM1=stdio run_headless "" "/P$work/remote"
check "as a door it ends with exit code 0" [ "$status" -eq 0 ]
check "as a door it reads $drop_file, the drop file of BBSTYPE $bbs_type" grep -q "^Opening \"$drop_file\"\." "$work/dump"
check "as a door it found nothing wrong" bash -c "! grep -qi 'ERROR\|Cannot load' '$work/dump'"
finish
