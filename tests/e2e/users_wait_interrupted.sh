#!/usr/bin/env bash
# maint and convert waiting for the users.dat a usered node holds: the wait is said on
# standard error as it begins, costs next to no CPU, and SIGINT or SIGTERM then ends the
# program at once, as the signal ends it (a shell reports 130 and 143), with users.dat and
# messages.dat as they were and no temporary file. At a real terminal, where Ctrl-C is a key,
# Ctrl-C typed during the wait ends it with 130, and so does SIGTERM with 143: either way the
# terminal is given back as it was, echoing and editing lines again.
source "$(dirname "$0")/lib/common.sh"
source "$lib/tools.sh"
source "$lib/nodes.sh"
source "$lib/tmux.sh"
trap 'tmux_stop; stop_nodes; rm -rf "$work"' EXIT

notice="users.dat is in use by another program; waiting up to 30 s (Ctrl-C gives up)"

# said FILE: FILE holds the notice (10 s at most), once.
said() {
  for _ in $(seq 200); do grep -qxF "$notice" "$1" 2>/dev/null && break; sleep 0.05; done
  [ "$(grep -cxF "$notice" "$1")" = 1 ]
}
# ended PID: the process has ended (10 s at most).
ended() {
  for _ in $(seq 200); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.05; done
  return 1
}
# status_is DIR CODE: DIR/status has been written (10 s at most) and holds CODE.
status_is() {
  for _ in $(seq 200); do [ -s "$1/status" ] && break; sleep 0.05; done
  [ "$(cat "$1/status" 2>/dev/null)" = "$2" ]
}
# cpu_ticks PID: the CPU time the process has used so far, in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

game() {  # DIR PROGRAM: the demo game, with a user file of the layout PROGRAM works on
  mkdir "$1" && "$bin/make_demo_data" "$1" >/dev/null
  [ "$2" = maint ] || users make "$1/users.dat" old 5
  printf '17\r\n4\r\n' > "$1/messages.dat"
  cp "$1/users.dat" "$work/users.orig"
  cp "$1/messages.dat" "$work/messages.orig"
}
unchanged() {  # DIR
  cmp -s "$1/users.dat" "$work/users.orig" && cmp -s "$1/messages.dat" "$work/messages.orig" &&
    [ "$(entries "$1")" = "kavro.cfg kv1.dat messages.dat users.dat users.lck" ]
}

for program in maint convert; do
  for signal in INT TERM; do
    case=$program-$signal
    d="$work/$case"
    game "$d" "$program"
    hold_file "$d"
    # A program started in the background by a script ignores SIGINT unless told otherwise.
    (cd "$d" && KAVRO_CONSOLE=none KAVRO_LOCK_WAIT=30 exec env --default-signal=INT \
      "$bin/$program" </dev/null >"$work/$case.stdout" 2>"$work/$case.stderr") &
    pid=$!
    echo "$pid" >> "$node_pids"  # ended with the nodes should it outlive the test
    check "$case: the wait is said once on standard error" said "$work/$case.stderr"
    waited_from=$(cpu_ticks "$pid")
    sleep 1
    check "$case: a second of the wait costs less than a tenth of a second of CPU" \
      [ $(($(cpu_ticks "$pid") - waited_from)) -lt $(($(getconf CLK_TCK) / 10)) ]
    kill -s "$signal" "$pid"
    check "$case: it ends at once" ended "$pid"
    status=0
    wait "$pid" || status=$?
    check "$case: exit status $((128 + $(kill -l "$signal"))) (it was $status)" [ "$status" = $((128 + $(kill -l "$signal"))) ]
    check "$case: users.dat and messages.dat as they were, no other file" unchanged "$d"
    check "$case: the node still holds the file" holding "$d"
    release_file
  done
done

# At a real terminal: the terminal's settings before and after, then a line typed at it.
for ending in ctrl-c TERM; do
  d="$work/tmux-$ending"
  game "$d" maint
  hold_file "$d"
  tmux_start "$d" "stty -g > stty.before; KAVRO_LOCK_WAIT=30 sh -c 'echo \$\$ > pid; exec \"\$0\" /D30' '$bin/maint';
    echo \$? > status; stty -g > stty.after; read -r typed; echo \"typed [\$typed]\""
  check "at a terminal, $ending: maint says it waits" wait_for 1 6 "$notice"
  if [ "$ending" = ctrl-c ]; then keys C-c; else kill -TERM "$(cat "$d/pid")"; fi
  expected=$([ "$ending" = ctrl-c ] && echo 130 || echo 143)
  check "at a terminal, $ending: maint ends with exit status $expected" status_is "$d" "$expected"
  check "at a terminal, $ending: the terminal's settings as before" cmp -s "$d/stty.before" "$d/stty.after"
  check "at a terminal, $ending: maint's screen is gone" wait_gone 1 1 "Kavro 2.60"
  keys "all is well" Enter
  check "at a terminal, $ending: a line typed there echoes and is read" wait_shows "typed [all is well]"
  check "at a terminal, $ending: users.dat as it was, no Temp.Dat" \
    bash -c "cmp -s '$d/users.dat' '$work/users.orig' && ! ls '$d' | grep -qi temp.dat"
  release_file
done
finish
