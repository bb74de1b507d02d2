#!/usr/bin/env bash
# What the sysop sees equals what the caller sees: one scripted session (the screen file,
# stepping, field editors, both pause prompts, a chat typed from both sides) is run with a
# caller on the line; at each check point the bytes sent so far, shown by a terminal
# emulator with the BBS rules, must give rows 1-24 of the local screen cell for cell,
# colours and cursor included.
source "$(dirname "$0")/lib/common.sh"
"$bin/make_demo_data" "$work" >/dev/null

python=$(pyte_python)
check "the terminal emulator applies the BBS rules" "$python" "$lib/bbs_terminal.py" --self-test
check "the scripted session runs to its Q" timeout 60 "$bin/session_capture" "$work"
check "the caller's screen equals the sysop's at every check point" "$python" "$lib/bbs_terminal.py" "$work"
finish
