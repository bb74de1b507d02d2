#!/usr/bin/env bash
# KAVRO_CONSOLE=pty:LINK, as the sysop's guide has it ("Watching a node"): a telnet caller
# in one tmux pane on a tcp line that speaks telnet, the door serving it with TERM=syncterm
# in its environment; in a second pane the sysop attaches with the guide's picocom command
# once the record screen is up, and sees the whole screen with its status line. F7 there
# adds five minutes that the status row shows; F2 opens the chat, and what each side types
# shows in the other's pane; picocom's exit keys detach, the caller moves on meanwhile, and
# attaching again shows the screen as it is now; F10 there ejects the caller, whose pane
# shows the message, and the door ends with exit code 0 and takes its link away.
# Before that: a file or a directory at the link refuses the start with one line and exit
# code 2, and is left as it was. After it: a local call on standard I/O makes the BBS's
# terminal a sysop's screen beside the pty's; both stay live, keys typed on either count, and
# the terminal gets its settings back at the end. Readers that set the pty raw with TCSAFLUSH
# (throwing away what was drawn there), at once or 2 s after they open it, get the whole
# screen all the same.
source "$(dirname "$0")/lib/common.sh"
source "$lib/door.sh"
root="$(cd "$lib/../../.." && pwd)"

refused="$work/refused"
door_dir "$refused" ""
for kind in file directory; do
  if [ "$kind" = file ]; then echo "the sysop's notes" > "$refused/taken"; else mkdir "$refused/taken"; fi
  status=0
  (cd "$refused" && KAVRO_CONSOLE="pty:$refused/taken" timeout 20 "$bin/usered" </dev/null >/dev/null \
     2>"$refused/stderr") || status=$?
  check "a $kind at the link refuses the start with exit code 2" [ "$status" -eq 2 ]
  check "a $kind at the link: one line says why" \
    grep -qx ".* usered: KAVRO_CONSOLE: cannot link the pseudo-terminal at $refused/taken: it exists and is not a symbolic link" \
    "$refused/stderr"
  check "a $kind at the link: only that line" [ "$(wc -l < "$refused/stderr")" -eq 1 ]
  if [ "$kind" = file ]; then
    check "the file at the link is kept" [ "$(cat "$refused/taken")" = "the sysop's notes" ]
    rm "$refused/taken"
  else
    check "the directory at the link is kept" [ -d "$refused/taken" ]
  fi
done

# The guide's console link of node 2 is this test's.
dir="$work/node1"
door_dir "$dir" ""
watch=$(sed -n '/^## Watching a node/,/^## /p' "$root/docs/sysop-guide.md" | grep '^picocom ' |
        sed "s#/srv/bbs/kavro/consoles/node2#$dir/console#g")
check "the guide gives the command that attaches" [ -n "$watch" ]
setting=$(sed -n '/^## Watching a node/,/^## /p' "$root/docs/sysop-guide.md" | sed -n 's/^export KAVRO_CONSOLE=//p' |
          sed "s#/srv/bbs/kavro/consoles/node2#$dir/console#g")
check "the guide gives the door's setting" [ "$setting" = "pty:$dir/console" ]
port=$(free_port)
start_line "$dir" "tcp:127.0.0.1:$port,telnet" KAVRO_CONSOLE="$setting" TERM=syncterm
check "the door links its console's pty" appears "$dir/console"
check "the door listens on its port" listening "$port"
mkdir "$dir/caller"
tmux_start "$dir/caller" "telnet 127.0.0.1 $port"
exit_dir=$dir  # the door's exit, not telnet's

at=door
check "the caller sees the record screen" wait_for 40 2 "RECORD NUMBER 1 OF 12"
tmux_also sysop "$watch"
at=sysop
check "picocom shows the sysop's whole screen at once" wait_for 40 2 "RECORD NUMBER 1 OF 12"
check "its frame" wait_for 1 1 "╔══════════"
check "its status line" door_is_up 1
check "the caller's name on the status line" wait_for 1 25 "FRANK BOYD"

# The minutes of the status row's time left (MMM:SS at its end).
minutes() { capture && shown text 70 25 11 | sed -n 's/^ *\([0-9]*\):[0-9][0-9] *$/\1/p'; }
# minutes_become M...: until the status row shows one of these minutes (10 s at most).
minutes_become() {
  local deadline=$((SECONDS + 10)) m
  while :; do
    m=$(minutes)
    for want in "$@"; do [ "$m" = "$want" ] && return 0; done
    [ "$SECONDS" -lt "$deadline" ] || { echo "  the status row shows $(shown text 1 25 80)" >&2; return 1; }
    sleep 0.05
  done
}
before=$(minutes)
check "the status row shows the time left" [ -n "$before" ]
keys F7
# Five more, or four when a minute of the call ran out meanwhile.
check "F7 there adds five minutes that the status row shows" minutes_become $((before + 5)) $((before + 4))

keys F2
check "F2 there opens the chat on the sysop's screen" wait_shows "The SYSOP wants to chat with you."
at=door
check "and on the caller's" wait_shows "The SYSOP wants to chat with you."
at=sysop
keys -l "hello from the sysop"
at=door
check "the sysop's chat text reaches the caller's pane" wait_shows "hello from the sysop"
keys -l "hi there"
at=sysop
check "the caller's chat text reaches picocom's pane" wait_shows "hi there"
keys Escape
chat_over() {
  local deadline=$((SECONDS + 10))
  while tmux_ capture-pane -p -t sysop | grep -qF "The SYSOP wants to chat with you."; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}
check "Esc there ends the chat" chat_over

# detached: until picocom has ended in its pane.
detached() {
  local deadline=$((SECONDS + 10))
  until [ "$(tmux_ display -p -t sysop '#{pane_current_command}')" = sleep ]; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}
keys C-a C-x
check "picocom's exit keys detach it" detached
check "the door goes on without it" running
at=door
keys .
check "the caller moves on to record 2 meanwhile" wait_for 40 2 "RECORD NUMBER 2 OF 12"
tmux_ kill-session -t sysop
tmux_also sysop "$watch"
at=sysop
check "attaching again shows the screen as it is now" wait_for 40 2 "RECORD NUMBER 2 OF 12"
check "with its frame" wait_for 1 1 "╔══════════"
check "and its status line" door_is_up 1

keys F10
at=door
check "F10 there ejects the caller, whose pane shows why" \
  wait_shows "The SYSOP has terminated the game and is returning you to the BBS!"
check "the eject ends the door with exit code 0" exited_with 0
check "the console's link is gone at the end" [ ! -L "$dir/console" -a ! -e "$dir/console" ]
check "standard error has the failure log's line on the eject" \
  grep -qx '.* node 1 usered: the sysop ejected the caller (F10)' "$dir/stderr"
check "and nothing else" [ "$(wc -l < "$dir/stderr")" -eq 1 ]

# A local call on a BBS that starts the door on standard I/O (its own terminal, a tmux pane):
# that terminal becomes a sysop's screen beside the pty's, both live, keys from either.
local="$work/local"
door_dir "$local" ""
sed -i '1s/^COM1:/COM0:/' "$local/DOOR.SYS"
tmux_start "$local" "stty -g > '$local/stty.before'; env TERM=xterm-256color KAVRO_COM1=stdio \
KAVRO_CONSOLE=pty:'$local/console' '$bin/usered' 2>'$local/stderr'; status=\$?; stty -g > '$local/stty.after'; (exit \$status)"
at=door
check "local call: the record screen on the BBS's terminal" wait_for 40 2 "RECORD NUMBER 1 OF 12"
tmux_also sysop "picocom -q --nolock '$local/console'"
at=sysop
check "local call: and on the pty, attached meanwhile" wait_for 40 2 "RECORD NUMBER 1 OF 12"
check "local call: the pty's status line" door_is_up 1
keys .
check "local call: '.' typed on the pty steps to record 2 there" wait_for 40 2 "RECORD NUMBER 2 OF 12"
at=door
check "local call: and on the BBS's terminal" wait_for 40 2 "RECORD NUMBER 2 OF 12"
keys .
check "local call: '.' typed on the BBS's terminal steps to record 3" wait_for 40 2 "RECORD NUMBER 3 OF 12"
at=sysop
check "local call: the pty shows it too" wait_for 40 2 "RECORD NUMBER 3 OF 12"
keys C-a C-x
check "local call: picocom's exit keys detach it" detached
# Terminal programs set their line raw with TCSAFLUSH, which throws away what the door had
# drawn there; the whole screen comes again all the same, at once or seconds after the open.
for seconds in 0 2; do
  tmux_ kill-session -t sysop
  tmux_also sysop "python3 '$lib/raw_reader.py' '$local/console' $seconds"
  reader="local call: a reader that sets raw $seconds s after it opens the pty"
  check "$reader gets the record screen" wait_for 40 2 "RECORD NUMBER 3 OF 12"
  check "$reader gets the frame" wait_for 1 1 "╔══════════"
  check "$reader gets the status line" door_is_up 1
done
at=door
keys q
check "local call: Q ends usered with exit code 0" exited_with 0
check "local call: the terminal's settings are as before the door" cmp -s "$local/stty.before" "$local/stty.after"
check "local call: the console's link is gone" [ ! -L "$local/console" -a ! -e "$local/console" ]
check "local call: nothing went to standard error" [ ! -s "$local/stderr" ]
finish
