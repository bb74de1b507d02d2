#!/usr/bin/env bash
# make_demo_data --old writes the demo's players in the previous layout, for a sysop to try
# convert on: convert takes the file, and what it makes of it is the demo's players of the
# current layout field for field, their message pointers 0, which usered then shows.
source "$(dirname "$0")/lib/common.sh"
source "$lib/tools.sh"

mkdir "$work/current" "$work/old"
"$bin/make_demo_data" "$work/current" >/dev/null
"$bin/make_demo_data" --old "$work/old" >"$work/old.out"
players=$(($(stat -c %s "$work/current/users.dat") / 1070))
check "--old writes the demo's $players players in 1066-byte records" \
  [ "$(stat -c %s "$work/old/users.dat")" -eq $((players * 1066)) ]
check "--old says what it wrote" \
  grep -qx "Wrote $players players of the previous layout, for kavro-convert, to $work/old/users.dat, and kv1.dat and kavro.cfg" \
  "$work/old.out"
for file in kv1.dat kavro.cfg; do
  check "--old writes the demo's $file as without it" cmp -s "$work/old/$file" "$work/current/$file"
done
cp "$work/old/users.dat" "$work/previous.dat"

run_tool "$work/old" convert
check "convert converts the file, exit code 0" [ "$(cat "$work/old/status")" = 0 ]
check "convert says it converted $players players" \
  grep -qx "users.dat converted to the current layout, players: $players; the previous file is old.dat" "$work/old/stdout"
check "old.dat is the file --old wrote" cmp -s "$work/old/old.dat" "$work/previous.dat"

# The demo's players of the current layout with the message pointer (bytes 1060-1063 of each
# record) 0.
python3 - "$work/current/users.dat" "$work/expected" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
for start in range(0, len(data), 1070):
    data[start + 1060:start + 1064] = bytes(4)
open(sys.argv[2], "wb").write(data)
PY
check "the converted players are the demo's, field for field, their message pointers 0" \
  cmp -s "$work/old/users.dat" "$work/expected"
check "the old file's players had message pointers, which the conversion dropped" \
  bash -c "! cmp -s '$work/current/users.dat' '$work/expected'"

cd "$work/old"
run_headless $'\r.q'
check "usered on the converted file ends with Q, exit code 0" [ "$status" -eq 0 ]
check "usered shows the second of the $players players" \
  [ "$(dump "$work/dump" text 40 2 21)" = "RECORD NUMBER 2 OF $players" ]
finish
