#!/usr/bin/env bash
# The failure line names a file as Linux has it, whatever the upper-cased command line made
# of it: "/" between components, the directories that exist in their own case, what is
# missing as the sysop typed it, and why the file could not be used. The screens say what
# they always said.
source "$(dirname "$0")/lib/common.sh"
mkdir "$work/game"
"$bin/make_demo_data" "$work/game" >/dev/null
cd "$work/game"
printf 'BBSTYPE DOORSYS\n' > kavro.cfg
mkdir -p "$work/Bbs/Node1"

# The one line on standard error, without its time stamp.
said() { [ "$(wc -l < "$work/stderr")" = 1 ] && sed -E 's/^[0-9-]+ [0-9:]+ //' "$work/stderr"; }
row() { dump "$work/dump" text 1 "$1" 80 | sed 's/ *$//'; }
advice="check that the BBS writes it there (/P names the directory) and BBSTYPE in the control file"

run_headless q "/P$work/bbs/node9"
check "a mistyped /P: exit code 0" [ "$status" -eq 0 ]
check "a mistyped /P: the line names the path as it is on Linux, and the directory that is missing" \
  [ "$(said)" = "node 1 usered: cannot open the drop file $work/Bbs/node9/DOOR.SYS: no directory node9 in $work/Bbs; $advice" ]
check "a mistyped /P: the sysop's screen says it as it always did" [ "$(row 2)" = "ERROR: Cannot load DOOR.SYS" ]

run_headless q "/P$work/BBS/NODE1/"
check "no drop file in the /P directory: the directories in their own case, the file missing" \
  [ "$(said)" = "node 1 usered: cannot open the drop file $work/Bbs/Node1/DOOR.SYS: missing; $advice" ]

KAVRO_DRIVE_C="$work" run_headless q '/Pc:\bbs\Node7'
check "a DOS drop path on a mapped drive: the mapped directory, what is missing as typed" \
  [ "$(said)" = "node 1 usered: cannot open the drop file $work/Bbs/Node7/DOOR.SYS: no directory Node7 in $work/Bbs; $advice" ]

run_headless q '/Pc:\bbs\node1'
check "a DOS drop path on a drive with no directory: the name as typed, and the mapping it lacks" \
  [ "$(said)" = "node 1 usered: cannot open the drop file c:\\bbs\\node1\\DOOR.SYS: drive C: stands for no directory (KAVRO_DRIVE_C); $advice" ]

# A local logon in a game directory whose screen file is gone.
rm kv1.dat
run_headless $'\r' /L
check "no kv1.dat: the run-time's error 104" [ "$status" -eq 104 ]
check "no kv1.dat: the screen shows the run-time's line" [ "$(row 1)" = "Runtime error 104: file not open for input." ]
check "no kv1.dat: the line says the screen file is missing, where" \
  [ "$(said)" = "node 1 usered: Runtime error 104: file not open for input ($work/game/kv1.dat: missing); check the game directory's files, their permissions and the disk" ]

# The screen file where a directory is: DOS counts no directory as a file.
mkdir KV1.DAT
run_headless $'\r' /L
check "kv1.dat a directory: the line says so" \
  [ "$(said)" = "node 1 usered: Runtime error 104: file not open for input ($work/game/KV1.DAT: a directory, not a file); check the game directory's files, their permissions and the disk" ]
finish
