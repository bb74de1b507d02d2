#!/usr/bin/env bash
# convert on real files: the converted user file against the layout written out apart from
# the program, old.dat and messages.dat byte for byte, and a second run that must stop.
source "$(dirname "$0")/lib/common.sh"
source "$lib/tools.sh"

d="$work/two"
mkdir "$d"
users make "$d/users.dat" old 2
cp "$d/users.dat" "$work/two.orig"
printf '17\r\n4\r\nmail of the game\r\n' > "$d/messages.dat"
users convert "$work/two.orig" "$work/two.new"
run_tool "$d" convert
check "exit code 0" [ "$(cat "$d/status")" = 0 ]
check "2132 bytes became 2140" [ "$(stat -c %s "$work/two.orig") $(stat -c %s "$d/users.dat")" = "2132 2140" ]
check "every field mapped, the records in order" cmp -s "$d/users.dat" "$work/two.new"
check "old.dat holds the old file unchanged" cmp -s "$d/old.dat" "$work/two.orig"
check "messages.dat is 30 0D 0A 30 0D 0A" [ "$(od -An -tx1 "$d/messages.dat" | tr -d ' \n')" = 300d0a300d0a ]
check "nothing on the screen" [ -z "$(rows "$d")" ]
check "its account on standard output" \
  [ "$(cat "$d/stdout")" = "users.dat converted to the current layout, players: 2; the previous file is old.dat" ]
check "no newuser.dat left" [ "$(entries "$d")" = "dump messages.dat old.dat status stderr stdout users.dat users.lck" ]

# A second run, after the game has written its messages: refused before anything changes.
cp "$d/users.dat" "$work/two.converted"
printf '5\r\nmail since the conversion\r\n' > "$d/messages.dat"
cp "$d/messages.dat" "$work/two.messages"
run_tool "$d" convert
check "a second run stops: exit code 5" [ "$(cat "$d/status")" = 5 ]
check "a second run stops with the numbered error on the screen" \
  [ "$(row "$d" 1)" = "Runtime error 5: file access denied." ]
check "a second run says on stderr, in one line, that old.dat is left and what to do" \
  [ "$(grep -c 'convert: old.dat is left from an earlier conversion, so nothing was changed (file access denied); check that users.dat is the converted file, then move old.dat away$' "$d/stderr")|$(wc -l < "$d/stderr")" = "1|1" ]
check "a second run leaves users.dat as it was" cmp -s "$d/users.dat" "$work/two.converted"
check "a second run leaves old.dat as it was" cmp -s "$d/old.dat" "$work/two.orig"
check "a second run leaves messages.dat as it was" cmp -s "$d/messages.dat" "$work/two.messages"
check "a second run leaves no newuser.dat behind" \
  [ "$(entries "$d")" = "dump messages.dat old.dat status stderr stdout users.dat users.lck" ]

# A run that stopped between the two names (old.dat a second name of the old users.dat, a
# newuser.dat half written) is finished by the next one instead of refused.
d="$work/unfinished"
mkdir "$d"
users make "$d/users.dat" old 4
cp "$d/users.dat" "$work/four.orig"
ln "$d/users.dat" "$d/old.dat"
head -c 500 /dev/urandom > "$d/newuser.dat"
run_tool "$d" convert
check "an unfinished run finished: exit code 0" [ "$(cat "$d/status")" = 0 ]
users convert "$work/four.orig" "$work/four.converted"
check "... users.dat converted" cmp -s "$d/users.dat" "$work/four.converted"
check "... old.dat the old file" cmp -s "$d/old.dat" "$work/four.orig"
check "... old.dat a file of its own now" [ "$(stat -c %i "$d/old.dat")" != "$(stat -c %i "$d/users.dat")" ]
check "... no newuser.dat left" [ "$(entries "$d")" = "dump old.dat status stderr stdout users.dat users.lck" ]

# Which files there are decides what changes.
d="$work/no-messages"
mkdir "$d"
users make "$d/users.dat" old 3
run_tool "$d" convert
check "no messages.dat: none is created" [ "$(entries "$d")" = "dump old.dat status stderr stdout users.dat users.lck" ]
check "no messages.dat: the users converted" [ "$(stat -c %s "$d/users.dat")" = 3210 ]

d="$work/only-messages"
mkdir "$d"
printf '9\r\n9\r\n9\r\n' > "$d/messages.dat"
run_tool "$d" convert
check "no users.dat: only the message file changes" \
  [ "$(entries "$d")|$(od -An -tx1 "$d/messages.dat" | tr -d ' \n')" = "dump messages.dat status stderr stdout|300d0a300d0a" ]

d="$work/nothing"
mkdir "$d"
run_tool "$d" convert
check "an empty directory stays empty, exit code 0" [ "$(entries "$d")|$(cat "$d/status")" = "dump status stderr stdout|0" ]

d="$work/empty"
mkdir "$d"
: > "$d/users.dat"
run_tool "$d" convert
check "an empty users.dat gives an empty users.dat and an empty old.dat" \
  [ "$(stat -c %s "$d/users.dat") $(stat -c %s "$d/old.dat")" = "0 0" ]

# A name in any case is the same file, as on DOS.
d="$work/upper"
mkdir "$d"
users make "$d/USERS.DAT" old 1
cp "$d/USERS.DAT" "$work/upper.orig"
run_tool "$d" convert
users convert "$work/upper.orig" "$work/upper.new"
check "USERS.DAT in capitals is converted in place" cmp -s "$d/USERS.DAT" "$work/upper.new"
check "... and its old file kept" cmp -s "$d/old.dat" "$work/upper.orig"
finish
