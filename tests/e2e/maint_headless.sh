#!/usr/bin/env bash
# maint as a script runs it: headless, the screen read back from the dump, the user file
# compared byte for byte. Each case runs in its own directory, all at once, since every
# run ends with its pause of two to three seconds (its length is the unit tests').
source "$(dirname "$0")/lib/common.sh"
source "$lib/tools.sh"

# Last calls in day-count units before today: 30 stays at /D30, 31 goes, the future stays.
mkdir "$work/limits"
users dated "$work/limits/users.dat" Edge=30 Over=31 Future=-5 Ancient=20000 Today=0 Gone=32
cp "$work/limits/users.dat" "$work/limits.orig"

# Without a user file only the banner and the message show: the limit the arguments give.
# (Arguments without a valid /D are refused before anything runs: maint_shell.sh.)
arg_cases=("60|" "30|/d30 /D10" "30|/x /d30 /D10" "10|/DX /D10" "-5|/D-5" "7|/D+7"
           "7|/D40000 /D7" "-32768|/D-32768" "32767|/D32767" "45|report /D45")
for i in "${!arg_cases[@]}"; do mkdir "$work/args$i"; done

mkdir "$work/everyone"
users dated "$work/everyone/users.dat" Nightjar=31 Quill=400

mkdir "$work/failure"
users dated "$work/failure/users.dat" Stays=0 Goes=100
cp "$work/failure/users.dat" "$work/failure.orig"
mkdir "$work/failure/TEMP.DAT"  # Temp.Dat cannot be created

run_tool "$work/limits" maint /D30 &
for i in "${!arg_cases[@]}"; do
  read -r -a arguments <<< "${arg_cases[$i]#*|}"
  run_tool "$work/args$i" maint "${arguments[@]}" &
done
run_tool "$work/everyone" maint /D30 &
run_tool "$work/failure" maint &
wait

d="$work/limits"
check "limits: exit code 0" [ "$(cat "$d/status")" = 0 ]
check "banner: Kavro 2.60 in light green" [ "$(row "$d" 1)|$(attr "$d" 1 1)" = "Kavro 2.60|0A" ]
check "banner: maintenance line in light magenta" [ "$(row "$d" 3)|$(attr "$d" 1 3)" = "Running maintenence...|0D" ]
check "banner: the limit in white" \
  [ "$(row "$d" 4)|$(attr "$d" 1 4)" = "Deleting users who have not called in 30 days.|0F" ]
check "rows 2 and 5 empty" [ -z "$(row "$d" 2)$(row "$d" 5)" ]
check "removed in file order, in yellow" \
  [ "$(row "$d" 6)|$(row "$d" 7)|$(row "$d" 8)" = "Removing Over....|Removing Ancient....|Removing Gone...." ]
check "removal lines are yellow" [ "$(attr "$d" 1 6)$(attr "$d" 10 7)$(attr "$d" 17 8)" = 0E0E0E ]
check "All done. in light red" [ "$(row "$d" 9)|$(attr "$d" 1 9)" = "All done.|0C" ]
check "the players who stay, byte for byte and in order" \
  cmp -s "$d/users.dat" <(records "$work/limits.orig" 1070 0 2 4)
check "no Temp.Dat left" [ "$(entries "$d")" = "dump status stderr stdout users.dat" ]
check "the run's account on standard output: each removed player, then the counts" \
  [ "$(cat "$d/stdout")" = "$(printf '%s\n' "removing Over (last call $(last_call_of "$work/limits.orig" 1))" \
     "removing Ancient (last call $(last_call_of "$work/limits.orig" 3))" \
     "removing Gone (last call $(last_call_of "$work/limits.orig" 5))" "removed 3 of 6 players, 3 stay")" ]

for i in "${!arg_cases[@]}"; do
  d="$work/args$i"
  days=${arg_cases[$i]%%|*}
  what="arguments '${arg_cases[$i]#*|}'"
  check "$what: limit $days" [ "$(row "$d" 4)" = "Deleting users who have not called in $days days." ]
  check "$what: no users yet, in light red" [ "$(row "$d" 6)|$(attr "$d" 1 6)" = "No users yet, all done.|0C" ]
  check "$what: exit code 0, nothing created" \
    [ "$(cat "$d/status")|$(entries "$d")" = "0|dump status stderr stdout" ]
done

d="$work/everyone"
check "everyone removed: both named" \
  [ "$(row "$d" 6)|$(row "$d" 7)|$(row "$d" 8)" = "Removing Nightjar....|Removing Quill....|All done." ]
check "everyone removed: no user file is left" [ "$(entries "$d")" = "dump status stderr stdout" ]
run_tool "$d" maint /D30
check "the next run: no users yet" [ "$(row "$d" 6)" = "No users yet, all done." ]
check "the next run: exit code 0" [ "$(cat "$d/status")" = 0 ]

# A door of the same node holds the COM line's port: the sysop's tools never touch the lines.
d="$work/beside-a-door"
mkdir "$d"
python3 -c 'import socket, time
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(1); print(s.getsockname()[1], flush=True)
time.sleep(60)' > "$work/held-port" &
holder=$!
for _ in $(seq 50); do [ -s "$work/held-port" ] && break; sleep 0.1; done
KAVRO_COM1="tcp:127.0.0.1:$(cat "$work/held-port")" run_tool "$d" maint /D30
kill "$holder" 2>/dev/null || true
check "beside a door that holds the COM line's port: exit code 0" [ "$(cat "$d/status")" = 0 ]
check "beside a door: no users yet" [ "$(row "$d" 6)" = "No users yet, all done." ]

d="$work/failure"
check "Temp.Dat cannot be created: exit code 5" [ "$(cat "$d/status")" = 5 ]
check "Temp.Dat cannot be created: the numbered error on the screen" \
  [ "$(row "$d" 6)" = "Runtime error 5: file access denied." ]
check "Temp.Dat cannot be created: users.dat as it was" cmp -s "$d/users.dat" "$work/failure.orig"
finish
