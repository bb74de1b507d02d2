#!/usr/bin/env bash
# --help, -h, --version and -V of every program, in a game directory: the answer on standard
# output and exit code 0 before anything else runs, so every file stays byte for byte, none
# is created, and the program opens nothing but its own libraries.
source "$(dirname "$0")/lib/common.sh"
source "$lib/tools.sh"
root="$(cd "$lib/../../.." && pwd)"
version=$(sed -n 's/^project(kavro_sysop VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")

game="$work/game"
mkdir "$game"
"$bin/make_demo_data" "$game" >/dev/null
users make "$game/old.dat" old 2
printf '17\r\n4\r\n' > "$game/messages.dat"
# users.dat of the current layout: a convert that ran anyway would ruin it.
(cd "$game" && ls -A | sort > "$work/names" && md5sum * > "$work/sums")

for program in usered maint convert make_demo_data; do
  for option in --help -h --version -V; do
    what="$program $option"
    set +e
    (cd "$game" && KAVRO_SCREEN_DUMP="$game/dump" timeout 10 strace -f -qq -o "$work/trace" -e trace=open,openat,creat \
      "$bin/$program" "$option" </dev/null >"$work/out" 2>"$work/err")
    status=$?
    set -e
    check "$what: exit code 0" [ "$status" = 0 ]
    check "$what: nothing on standard error" [ ! -s "$work/err" ]
    case $option in
      --help|-h)
        check "$what: the usage line" grep -q "^Usage: $program" "$work/out"
        check "$what: the manual page" grep -qx "The manual page: man kavro-${program//_/-}" "$work/out" ;;
      *)
        check "$what: the name and the package's version" \
          [ "$(cat "$work/out")" = "$program (kavro-sysop-tools) $version" ] ;;
    esac
    check "$what: every file byte for byte, none created" \
      bash -c "cd '$game' && diff <(ls -A | sort) '$work/names' >/dev/null && md5sum -c --quiet '$work/sums'"
    # Only the program's libraries and the system's: no file of the directory, no terminal.
    check "$what: opens nothing of its own" \
      bash -c "! grep -v -e '\"/lib' -e '\"/usr/lib' -e '\"/etc/ld.so' -e ENOENT -e '\"/proc/self' '$work/trace' | grep -q 'open'"
  done
done

# One such answer anywhere on the command line, also after the program's own arguments.
set +e
(cd "$game" && "$bin/maint" /D30 --help >"$work/out" 2>&1)
check "maint /D30 --help: the usage, nothing purged" \
  bash -c "[ $? = 0 ] && grep -q '^Usage: maint' '$work/out' && cd '$game' && md5sum -c --quiet '$work/sums'"
set -e
finish
