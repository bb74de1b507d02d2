#!/usr/bin/env bash
# The build's include check against the layer table: the tree as it is passes; a copy with
# one wrong include of each kind fails, naming the rule; docs/layers.md is the table.
#   tests/layering_check_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$1 build=$2
work=$(mktemp -d /tmp/kavro-layers.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
check_tree() { cmake -DROOT="$1" -DROWS="$build/layers.rows" -DSTAMP="$work/stamp" -P "$src/cmake/check_layers.cmake" 2>&1; }

if out=$(check_tree "$src"); then echo "ok: the tree keeps to the table"; else
  echo "FAIL: the tree breaks the table:"; echo "$out"; failures=$((failures + 1)); fi

# FILE INCLUDE-LINE EXPECTED-MESSAGE
while IFS='|' read -r file line expected; do
  rm -rf "$work/tree" && mkdir "$work/tree"
  (cd "$src" && cp -r pc runtime door serial editor tools posix "$work/tree/")
  sed -i "1a $line" "$work/tree/$file"
  if out=$(check_tree "$work/tree"); then
    echo "FAIL: $file with $line passed the check"; failures=$((failures + 1))
  elif grep -qF "$expected" <<<"$out"; then
    echo "ok: $file with $line is refused: $expected"
  else
    echo "FAIL: $file with $line refused without naming the rule:"; echo "$out"; failures=$((failures + 1))
  fi
done <<'CASES'
tools/maint_main.cpp|#include "editor/editor_state.h"|tools/maint_main.cpp: includes "editor/editor_state.h", but tools/ (kavro_tools) may include only tools/, editor/record/
tools/maint_main.cpp|#include "door/terminal/output.h"|but tools/ (kavro_tools) may include only
runtime/files.cpp|#include "posix/files/file_system.h"|runtime/files.cpp: includes "posix/files/file_system.h", but runtime/ (kavro_runtime)
pc/dos.cpp|#include <unistd.h>|pc/dos.cpp: includes <unistd.h>, but only the Linux back ends may include system headers
serial/dispatcher.cpp|#include "door/setup/control_file.h"|but serial/ (kavro_serial) may include only serial/, runtime/, pc/, pc/backend/, door/setup/door_state.h
door/host/multitasker.cpp|#include "door/terminal/output.h"|door/host/multitasker.cpp: includes "door/terminal/output.h"
door/setup/door_state.h|#include "serial/dispatcher.h"|but door/setup/ (kavro_door_setup)
posix/files/file_system.cpp|#include "pc/machine.h"|but posix/files/ (kavro_posix_files) may include only posix/files/, posix/process/, pc/backend/
posix/codecs/telnet_codec.cpp|#include <unistd.h>|posix/codecs/telnet_codec.cpp: includes <unistd.h>, but only the Linux back ends may include system headers
posix/codecs/clear_home.cpp|#include "posix/line/stream_line.h"|but posix/codecs/ (kavro_posix_codecs) may include only posix/codecs/, pc/backend/
posix/line/stream_line.cpp|#include "posix/start/linux_start.h"|but posix/line/ (kavro_posix_line) may include only
pc/backend/clock.h|#include "pc/video.h"|but pc/backend/ (kavro_pc_backend) may include only pc/backend/
CASES

cmake -DROWS="$build/layers.rows" -DOUT="$work/layers.md" -P "$src/cmake/layers_doc.cmake"
if cmp -s "$work/layers.md" "$src/docs/layers.md"; then echo "ok: docs/layers.md is the table"; else
  echo "FAIL: docs/layers.md is not the table (cmake --build build --target layers_doc)"; failures=$((failures + 1)); fi
[ "$failures" -eq 0 ]
