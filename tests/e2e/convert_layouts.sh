#!/usr/bin/env bash
# convert on user files that are not of the previous layout, which a conversion would ruin:
# refused with one line on stderr and exit code 65, every file byte for byte as it was,
# messages.dat too; and old records in a size that fits both layouts, converted. Each file is
# a case of its own (the second argument), run side by side with the others:
# cases: current odd both-sizes old-of-both-sizes
source "$(dirname "$0")/lib/common.sh"
source "$lib/tools.sh"
file=${2:?case}

# refused NAME MAKE-USERS REASON: users.dat made by MAKE-USERS FILE in a game directory with
# the game's messages, then convert, which must refuse it for REASON.
refused() {
  local name=$1 make=$2 reason=$3 d="$work/$1"
  mkdir "$d"
  "$make" "$d/users.dat"
  printf '17\r\n4\r\nmail of the game\r\n' > "$d/messages.dat"
  cp "$d/users.dat" "$work/$name.users"
  cp "$d/messages.dat" "$work/$name.messages"
  run_tool "$d" convert
  check "$name: exit code 65" [ "$(cat "$d/status")" = 65 ]
  check "$name: one line on stderr, the reason" \
    [ "$(grep -c -F "convert: $reason; nothing was changed" "$d/stderr")|$(wc -l < "$d/stderr")" = "1|1" ]
  check "$name: the line ends with the reason" grep -q 'nothing was changed$' "$d/stderr"
  check "$name: users.dat as it was" cmp -s "$d/users.dat" "$work/$name.users"
  check "$name: messages.dat as it was" cmp -s "$d/messages.dat" "$work/$name.messages"
  check "$name: no file made" [ "$(entries "$d")" = "dump messages.dat status stderr stdout users.dat users.lck" ]
  check "$name: nothing on the screen" [ -z "$(rows "$d")" ]
}

current() { users make "$1" new 2; }
odd() { users make "$1" old 2 && printf 'x' >> "$1"; }
current_of_both_sizes() { users make "$1" new 533; }  # 570310 bytes: 535 old records as well

case $file in
current)
  refused current current \
    "users.dat is already in the current layout: its 2140 bytes make whole 1070-byte records, not whole 1066-byte ones, so it was converted before"
  ;;
odd)
  refused odd odd \
    "users.dat is 2133 bytes, not a whole number of 1066-byte records: it is not a user file of the previous layout"
  ;;
both-sizes)
  refused both-sizes current_of_both_sizes \
    "users.dat is already in the current layout: its 570310 bytes make whole records of both layouts, and they read as 1070-byte records, not as 1066-byte ones, so it was converted before"
  ;;
old-of-both-sizes)
  # The same size of old records: the records decide, and they are old ones.
  d="$work/old-of-both-sizes"
  mkdir "$d"
  users make "$d/users.dat" old 535
  cp "$d/users.dat" "$work/old535.orig"
  run_tool "$d" convert
  users convert "$work/old535.orig" "$work/old535.new"
  check "old records in 570310 bytes: exit code 0, nothing on stderr" \
    [ "$(cat "$d/status")|$(cat "$d/stderr")" = "0|" ]
  check "old records in 570310 bytes: converted" cmp -s "$d/users.dat" "$work/old535.new"
  check "old records in 570310 bytes: old.dat the old file" cmp -s "$d/old.dat" "$work/old535.orig"
  ;;
*)
  fail "no case $file"
  ;;
esac
finish
