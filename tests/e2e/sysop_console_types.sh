#!/usr/bin/env bash
# A terminal type that cannot draw the sysop's screen (dumb cannot address the cursor; vt52
# shows neither colours nor reverse video), from TERM or KAVRO_CONSOLE_TERM, is not drawn
# on: the start says so in one line on standard error and the run goes on headless, its
# keys from KAVRO_KEYBOARD. A local logon that nobody can type at (no screen drawn, no key
# file) ends at once with exit code 2 and its reason on standard error and in KAVRO_LOG,
# instead of waiting for a key.
source "$(dirname "$0")/lib/common.sh"
"$bin/make_demo_data" "$work" >/dev/null
source "$lib/tmux.sh"

advice=", so the sysop's screen is not drawn; set TERM or KAVRO_CONSOLE_TERM to a type that addresses the cursor \
and shows colours (xterm-256color, linux), or KAVRO_CONSOLE=none"
reason="node 1 usered: the local logon asks for a name and nobody can type at the sysop's console; start the door \
at a terminal that shows the sysop's screen, or give its console a key file"

# undrawn: the pane shows nothing of the sysop's screen.
undrawn() { capture && ! grep -qE 'Local Logon|RECORD NUMBER|Morvik' "$work/pane"; }
# the_reason FILE: FILE is one line, a time stamp and the reason.
the_reason() {
  [ "$(wc -l < "$1")" = 1 ] && grep -Eq '^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} ' "$1" &&
    [ "$(cut -d' ' -f3- "$1")" = "$reason" ]
}

printf '\rq' > "$work/keys"
while IFS='|' read -r name setting type lack; do
  rm -f "$work/dump"
  tmux_start "$work" \
    "env $setting KAVRO_KEYBOARD='$work/keys' KAVRO_SCREEN_DUMP='$work/dump' '$bin/usered' 2>'$work/stderr'"
  check "$name: the key file's keys end usered with exit code 0" exited_with 0
  check "$name: one line on standard error names the type and what to do" \
    [ "$(cat "$work/stderr")" = "KAVRO_CONSOLE: the terminal type \"$type\" $lack$advice" ]
  check "$name: nothing of the sysop's screen on the terminal" undrawn
  check "$name: the run went on headless" [ "$(dump "$work/dump" text 40 2 21)" = "RECORD NUMBER 1 OF 12" ]
done <<'CASES'
TERM=dumb|TERM=dumb|dumb|cannot address the cursor
TERM=vt52|TERM=vt52|vt52|shows neither colours nor reverse video
KAVRO_CONSOLE_TERM=dumb|TERM=xterm-256color KAVRO_CONSOLE_TERM=dumb|dumb|cannot address the cursor
CASES

# At a terminal that is not drawn on, with no key file: the logon is refused.
tmux_start "$work" "env TERM=dumb KAVRO_LOG='$work/tmux.log' '$bin/usered' 2>'$work/stderr'"
check "TERM=dumb, no key file: the local logon ends with exit code 2" exited_with 2
check "TERM=dumb, no key file: standard error has the type's line first" \
  [ "$(head -1 "$work/stderr")" = "KAVRO_CONSOLE: the terminal type \"dumb\" cannot address the cursor$advice" ]
tail -n +2 "$work/stderr" > "$work/stderr.rest"
check "TERM=dumb, no key file: then the reason" the_reason "$work/stderr.rest"
check "TERM=dumb, no key file: the failure log holds the reason alone" the_reason "$work/tmux.log"
check "TERM=dumb, no key file: nothing asked on the terminal" undrawn

# No terminal at all: standard input from /dev/null, the console headless.
status=0
(cd "$work" && KAVRO_CONSOLE=none KAVRO_LOG="$work/none.log" timeout 20 "$bin/usered" </dev/null \
  >"$work/stdout" 2>"$work/stderr") || status=$?
check "no terminal, no key file: exit code 2, not the time-out's" [ "$status" = 2 ]
check "no terminal, no key file: standard error holds the reason" the_reason "$work/stderr"
check "no terminal, no key file: the failure log the same line" cmp -s "$work/stderr" "$work/none.log"
check "no terminal, no key file: nothing on standard output" [ ! -s "$work/stdout" ]
finish
