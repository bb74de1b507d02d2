#!/usr/bin/env bash
# The record screen as a script sees it: usered headless on demo data, keys from a file,
# the screen read back from the dump written at exit.
source "$(dirname "$0")/lib/common.sh"
cd "$work"
"$bin/make_demo_data" "$work" >/dev/null

# Enter at the local logon takes the sysop's name; then the record screen.
run_headless $'\rq'
check "q ends usered with exit code 0" [ "$status" -eq 0 ]

expect_text() {  # col row text [attr]
  local got
  got=$(dump "$work/dump" text "$1" "$2" "${#3}")
  check "\"$3\" at column $1, row $2" [ "$got" = "$3" ]
  if [ $# -ge 4 ]; then
    local a
    a=$(dump "$work/dump" attr "$1" "$2")
    check "attribute $4 at column $1, row $2" [ "$a" = "$4" ]
  fi
}

expect_text 40 2 "RECORD NUMBER 1 OF 12" 1E
expect_text 18 4 "MARTHA" 0B
expect_text 18 5 "QUELLING" 0B
expect_text 18 7 "Nightjar" 0B
expect_text 18 8 "Straight" 0B
expect_text 18 9 "Duluth" 0B
expect_text 18 10 "MN" 0B
expect_text 63 7 "7/4/1995" 0B
expect_text 63 8 "Married" 0B
expect_text 63 9 "Female" 0B
expect_text 63 10 "12" 0B
check "the cursor waits at the command position" [ "$(dump "$work/dump" cursor)" = "cursor 56 13" ]

# Keys outside the command set are dropped; '.' and ',' are commands (stepping arrives with
# the field editors), 'Q' in upper case quits as well.
run_headless $'\rkZ5\r\x1bQ'
check "Q ends usered with exit code 0" [ "$status" -eq 0 ]
expect_text 40 2 "RECORD NUMBER 1 OF 12" 1E
finish
