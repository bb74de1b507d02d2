#!/usr/bin/env bash
# Drop paths as a sysop on Linux gives them: a drive letter mapped with KAVRO_DRIVE_C, an
# upper-cased Linux path, the case-blind file names; and a caller on a COM port that has no
# line behind it, whom the door refuses at start.
source "$(dirname "$0")/lib/common.sh"
"$bin/make_demo_data" "$work" >/dev/null
cd "$work"
printf 'BBSTYPE DOORSYS\nMAXTIME 60\n' > kavro.cfg  # a Linux editor's line ends

door_sys() {  # FILE COMPORT MINUTES: the 52 lines a BBS writes
  {
    printf '%s\r\n' "$2" 38400 8 1 38400 Y Y Y Y "amos quelling" "Duluth, MN" "218 555-0101" "218 555-0102" \
      SECRET 110 42 07-04-95 5400 "$3" GR
    for _ in $(seq 21 52); do printf '0\r\n'; done
  } > "$1"
}
mkdir -p srv/bbs/node1 home/bbs/Node2
door_sys srv/bbs/node1/door.sys COM0: 90
door_sys home/bbs/Node2/DOOR.SYS COM0: 30

row() { dump "$work/dump" text 1 "$1" 80 | sed 's/ *$//'; }

KAVRO_DRIVE_C="$work/srv" run_headless q '/pc:\bbs\node1'
check "C: mapped: exit code 0" [ "$status" -eq 0 ]
check "C: mapped: the record screen" [ "$(dump "$work/dump" text 40 2 21)" = "RECORD NUMBER 1 OF 12" ]
check "C: mapped: the caller of DOOR.SYS on the status row" [ "$(dump "$work/dump" text 1 25 14)" = "AMOS QUELLING " ]
check "C: mapped: 90 minutes capped at MAXTIME 60" [ "$(dump "$work/dump" text 74 25 3)" = "59:" ]

run_headless q '/pc:\bbs\node1'
check "C: unmapped: exit code 0" [ "$status" -eq 0 ]
check "C: unmapped: the reader cannot open its file" [ "$(row 2)" = "ERROR: Cannot load DOOR.SYS" ]

run_headless q "/P$work/home/bbs/node2"
check "a Linux path, upper-cased by the command line: exit code 0" [ "$status" -eq 0 ]
check "a Linux path: the caller on the status row" [ "$(dump "$work/dump" text 1 25 14)" = "AMOS QUELLING " ]
check "a Linux path: 30 minutes stay 30" [ "$(dump "$work/dump" text 74 25 3)" = "29:" ]

door_sys home/bbs/Node2/DOOR.SYS COM2: 30
run_headless q "/P$work/home/bbs/node2"
check "a caller on COM2 with no line: exit code 0" [ "$status" -eq 0 ]
check "a caller on COM2 with no line: refused at start, as a setup error" \
  [ "$(row 2)$(row 3)" = "ERROR: DOOR.SYS names COM2, but no KAVRO_COM1..KAVRO_COM4 is wired; set KAVRO_COM2 or correct the drop file" ]
check "a caller on COM2 with no line: standard error says the same, once" \
  [ "$(wc -l < "$work/stderr")|$(sed -E 's/^[0-9-]+ [0-9:]+ //' "$work/stderr")" = \
    "1|node 1 usered: DOOR.SYS names COM2, but no KAVRO_COM1..KAVRO_COM4 is wired; set KAVRO_COM2 or correct the drop file" ]
finish
