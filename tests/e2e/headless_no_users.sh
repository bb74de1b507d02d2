#!/usr/bin/env bash
# A directory where the game has no players yet: no users.dat, or one without a whole record.
source "$(dirname "$0")/lib/common.sh"
message="There are no users yet.  Please run Kavro first."

for case in missing empty partial; do
  dir="$work/$case"
  mkdir -p "$dir"
  cd "$dir"
  : > kavro.cfg
  case $case in
    empty) : > users.dat ;;
    partial) head -c 1069 /dev/zero > users.dat ;;
  esac
  run_headless $'\r'  # Enter at the local logon
  check "$case users.dat: exit code 0" [ "$status" -eq 0 ]
  check "$case users.dat: the no-users message" [ "$(dump "$work/dump" text 1 1 ${#message})" = "$message" ]
  check "$case users.dat: nothing else on the screen" [ -z "$(dump "$work/dump" row 2 | tr -d ' ')" ]
  if [ "$case" = partial ]; then
    check "partial users.dat left as it was" [ "$(stat -c %s users.dat)" -eq 1069 ]
  fi
done
finish
