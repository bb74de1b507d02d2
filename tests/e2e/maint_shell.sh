#!/usr/bin/env bash
# maint at the shell: a command line without a valid /D is refused before anything is opened,
# a dry run names exactly whom the same purge then removes, and a run with standard output in
# a file leaves a plain account there.
source "$(dirname "$0")/lib/common.sh"
source "$lib/tools.sh"

# Refused: exit code 64, one line on standard error naming what was given, every file as it
# was and nothing created (not even the screen dump).
refused=("/D 365" "-D365" "/D365days" "--days=365" "/DX" "/D40000" "--anything" "/x /y")
for i in "${!refused[@]}"; do
  d="$work/refused$i"
  mkdir "$d"
  users dated "$d/users.dat" Recent=100 Old=200
  cp "$d/users.dat" "$work/refused$i.orig"
  read -r -a arguments <<< "${refused[$i]}"
  [ "${refused[$i]}" != "/D 365" ] || arguments=("/D" "365")
  run_tool "$d" maint "${arguments[@]}"
  what="maint ${refused[$i]}"
  check "$what: exit code 64" [ "$(cat "$d/status")" = 64 ]
  check "$what: one line on standard error" [ "$(wc -l < "$d/stderr")" = 1 ]
  check "$what: it names the arguments and the accepted form" \
    grep -qF "\"${arguments[0]}\"" "$d/stderr"
  check "$what: ... the form /D60" grep -qF "/D60" "$d/stderr"
  check "$what: users.dat byte for byte" cmp -s "$d/users.dat" "$work/refused$i.orig"
  check "$what: nothing created" [ "$(entries "$d")" = "status stderr stdout users.dat" ]
  check "$what: nothing on standard output" [ ! -s "$d/stdout" ]
done

# The dry run, then the purge with the same days: the same players, in the same order.
d="$work/dry"
mkdir "$d"
users dated "$d/users.dat" Stays=10 Edge=30 Over=31 Ancient=20000 Future=-3 $'Esc\e[2Jape'=400
cp "$d/users.dat" "$work/dry.orig"
run_tool "$d" maint --dry-run /D30
cp "$d/stdout" "$work/dry.listed"
check "--dry-run /D30: exit code 0" [ "$(cat "$d/status")" = 0 ]
check "--dry-run /D30: users.dat byte for byte" cmp -s "$d/users.dat" "$work/dry.orig"
check "--dry-run /D30: no Temp.Dat" [ "$(entries "$d")" = "dump status stderr stdout users.dat users.lck" ]
check "--dry-run /D30: the counts" [ "$(tail -n 1 "$work/dry.listed")" = "would remove 3 of 6 players, 3 stay" ]
run_tool "$d" maint /D30
check "/D30 after it: exit code 0" [ "$(cat "$d/status")" = 0 ]
check "/D30 removes exactly whom the dry run named" \
  [ "$(sed -e 's/^removing /would remove /' -e 's/^removed /would remove /' "$d/stdout")" = "$(cat "$work/dry.listed")" ]
check "the account names the players as removed" \
  [ "$(head -n 1 "$d/stdout")" = "removing Over (last call $(last_call_of "$work/dry.orig" 2))" ]
check "the account is plain text: no ESC byte, the stored one shown as ." \
  bash -c "! grep -q \$'\\e' '$d/stdout' && grep -qF 'removing Esc.[2Jape' '$d/stdout'"
check "the screen says the same as always" [ "$(row "$d" 6)" = "Removing Over...." ]

# The timer's command line with standard output a file, as the journal gets it.
d="$work/journal"
mkdir "$d"
users dated "$d/users.dat" Nightjar=61 Quill=5
cp "$d/users.dat" "$work/journal.orig"
(cd "$d" && KAVRO_CONSOLE=none MAINT_DAYS=60 timeout 30 sh -c "'$bin/maint' /D\${MAINT_DAYS} > log" </dev/null)
check "/D\${MAINT_DAYS} > log: one line per removed player and the counts" \
  [ "$(cat "$d/log")" = "$(printf '%s\n' "removing Nightjar (last call $(last_call_of "$work/journal.orig" 0))" \
     "removed 1 of 2 players, 1 stay")" ]
check "/D\${MAINT_DAYS} > log: no ESC byte" bash -c "! grep -q \$'\\e' '$d/log'"

# Without users.dat the account says so.
d="$work/empty"
mkdir "$d"
run_tool "$d" maint --dry-run
check "--dry-run without users.dat: says so" [ "$(cat "$d/stdout")" = "no users.dat: no users yet, nobody removed" ]
check "--dry-run without users.dat: nothing created" [ "$(entries "$d")" = "dump status stderr stdout" ]
finish
