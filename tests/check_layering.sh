#!/usr/bin/env bash
# Fails when a file outside posix/ (and the tests, benchmarks and fuzzers) includes a system
# header, or when a layer includes one above it.
set -u
root=${1:-.}
cd "$root" || exit 2
status=0
system='#include *<(unistd|termios|fcntl|poll|signal|ncurses|curses|ncursesw/[a-z]+|dirent|pty|errno|sys/[a-z]+|netinet/[a-z]+|arpa/[a-z]+|netdb)\.h>'
hits=$(grep -rnE "$system" --include='*.h' --include='*.cpp' app editor door serial runtime pc tools 2>/dev/null)
if [ -n "$hits" ]; then
  echo "system headers outside posix/:"; echo "$hits"; status=1
fi
check() {  # layer, then the include prefixes it must never use
  local layer=$1; shift
  for forbidden in "$@"; do
    local bad
    bad=$(grep -rnE "#include \"$forbidden" "$layer" 2>/dev/null)
    if [ -n "$bad" ]; then echo "$layer must not include $forbidden:"; echo "$bad"; status=1; fi
  done
}
check pc runtime/ door/ serial/ editor/ tools/ posix/
check runtime door/ serial/ editor/ tools/ posix/
check door/setup door/terminal door/host serial/ editor/ tools/ posix/
check serial door/terminal door/host editor/ tools/ posix/
check door/host editor/ tools/ posix/
check door/terminal editor/ tools/ posix/
check editor serial/ posix/ tools/
check tools door/ serial/ posix/
check posix runtime/ door/ serial/ editor/ tools/
bad=$(grep -rnE '#include "pc/' posix 2>/dev/null | grep -v '#include "pc/backend/')
if [ -n "$bad" ]; then echo "posix/ may use only pc/backend of the machine:"; echo "$bad"; status=1; fi
bad=$(grep -rnE '#include "pc/' pc/backend 2>/dev/null | grep -v '#include "pc/backend/')
if [ -n "$bad" ]; then echo "pc/backend must not depend on the machine:"; echo "$bad"; status=1; fi
exit $status
