#!/usr/bin/env bash
# The build's include check against the layer table: the tree as it is passes; a copy with
# one wrong include of each kind, or a host setting spelled outside the Linux back ends,
# fails, naming the rule; docs/layers.md is the table.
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
serial/dispatcher.cpp|#include "door/setup/control_file.h"|but serial/ (kavro_serial) may include only serial/, runtime/, pc/, door/setup/door_state.h
door/host/multitasker.cpp|#include "door/terminal/output.h"|door/host/multitasker.cpp: includes "door/terminal/output.h"
door/setup/door_state.h|#include "serial/dispatcher.h"|but door/setup/ (kavro_door_setup)
posix/files/file_system.cpp|#include "pc/machine.h"|but posix/files/ (kavro_posix_files) may include only posix/files/, posix/process/, pc/backend/
posix/codecs/telnet_codec.cpp|#include <unistd.h>|posix/codecs/telnet_codec.cpp: includes <unistd.h>, but only the Linux back ends may include system headers
posix/codecs/clear_home.cpp|#include "posix/line/stream_line.h"|but posix/codecs/ (kavro_posix_codecs) may include only posix/codecs/, pc/backend/
posix/line/stream_line.cpp|#include "posix/start/linux_start.h"|but posix/line/ (kavro_posix_line) may include only
pc/backend/clock.h|#include "pc/video.h"|but pc/backend/ (kavro_pc_backend) may include only pc/backend/
door/terminal/startup.cpp|#include "pc/installed_backends.h"|door/terminal/startup.cpp: includes "pc/installed_backends.h", but door/terminal/ (kavro_door_terminal) reaches its host only through pc/host.h
serial/uart_driver.cpp|#include "pc/idle.h"|serial/uart_driver.cpp: includes "pc/idle.h", but serial/ (kavro_serial) reaches its host only through pc/host.h
door/setup/handed_line.cpp|#include "pc/backend/line.h"|door/setup/handed_line.cpp: includes "pc/backend/line.h", but door/setup/ (kavro_door_setup) reaches its host only through pc/host.h
runtime/shared_record_file.h|#include "pc/backend/file_system.h"|but runtime/ (kavro_runtime) reaches its host only through pc/host.h
editor/record_browser.cpp|#include "pc/machine.h"|but editor/ (kavro_editor) reaches its host only through pc/host.h
tools/maint_main.cpp|#include "pc/installed_backends.h"|but tools/ (kavro_tools) reaches its host only through pc/host.h
door/terminal/startup.cpp|// set KAVRO_COM1 for the caller's line|door/terminal/startup.cpp:2: spells KAVRO_, but only the Linux back ends name the host's settings
runtime/host_path.cpp|const char* drive_setting = "KAVRO_DRIVE_C";|runtime/host_path.cpp:2: spells KAVRO_, but only the Linux back ends name the host's settings
pc/installed_backends.cpp|const char* wait = "KAVRO_LOCK_WAIT";|pc/installed_backends.cpp:2: spells KAVRO_, but only the Linux back ends name the host's settings
serial/fossil.h|// KAVRO_FOSSIL=loaded|but only the Linux back ends name the host's settings: serial/ (kavro_serial) takes a setting's words from the host
CASES

cmake -DROWS="$build/layers.rows" -DOUT="$work/layers.md" -P "$src/cmake/layers_doc.cmake"
if cmp -s "$work/layers.md" "$src/docs/layers.md"; then echo "ok: docs/layers.md is the table"; else
  echo "FAIL: docs/layers.md is not the table (cmake --build build --target layers_doc)"; failures=$((failures + 1)); fi
[ "$failures" -eq 0 ]
