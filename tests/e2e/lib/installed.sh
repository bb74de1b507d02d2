# Shared by the tests of an installed copy (after common.sh and tools.sh): the programs
# under their installed names from PATH, the systemd units, and the sysop guide's recipes.

# exercise_installed BINDIR: each program from PATH, where it must resolve into BINDIR.
exercise_installed() {
  local dir=$1 program
  for program in kavro-usered kavro-maint kavro-convert kavro-make-demo-data; do
    check "$program is $dir/$program on the path" [ "$(command -v "$program")" = "$dir/$program" ]
  done

  mkdir "$work/demo"
  check "kavro-make-demo-data writes the demo files" kavro-make-demo-data "$work/demo" >/dev/null
  printf '\r.q' > "$work/demo.keys"
  set +e
  (cd "$work/demo" && KAVRO_CONSOLE=none KAVRO_KEYBOARD="$work/demo.keys" KAVRO_SCREEN_DUMP="$work/demo.dump" \
    timeout 20 kavro-usered </dev/null >/dev/null 2>&1)
  local code=$?
  set -e
  check "kavro-usered ends with Q and exit code 0" [ "$code" -eq 0 ]
  check "kavro-usered shows the second demo player after '.'" \
    [ "$(dump "$work/demo.dump" text 40 2 21)" = "RECORD NUMBER 2 OF 12" ]

  mkdir "$work/purge"
  users dated "$work/purge/users.dat" Stays=3 Goes=100 Future=-5
  set +e
  (cd "$work/purge" && KAVRO_CONSOLE=none KAVRO_SCREEN_DUMP="$work/purge.dump" timeout 20 kavro-maint /D30 \
    </dev/null >/dev/null 2>&1)
  code=$?
  set -e
  check "kavro-maint /D30 ends with exit code 0" [ "$code" -eq 0 ]
  check "kavro-maint removed the player gone 100 days" [ "$(users aliases "$work/purge/users.dat" new | tr '\n' ' ')" = "Stays Future " ]
  check "kavro-maint shows the removal" grep -q "Removing Goes\.\.\.\." "$work/purge.dump"

  mkdir "$work/upgrade"
  users make "$work/upgrade/users.dat" old 3
  cp "$work/upgrade/users.dat" "$work/upgrade.orig"
  printf 'kept\r\n' > "$work/upgrade/messages.dat"
  set +e
  (cd "$work/upgrade" && KAVRO_CONSOLE=none timeout 20 kavro-convert </dev/null >/dev/null 2>&1)
  code=$?
  set -e
  check "kavro-convert ends with exit code 0" [ "$code" -eq 0 ]
  users convert "$work/upgrade.orig" "$work/upgrade.expected"
  check "kavro-convert wrote the new layout" cmp -s "$work/upgrade/users.dat" "$work/upgrade.expected"
  check "kavro-convert kept the old file as old.dat" cmp -s "$work/upgrade/old.dat" "$work/upgrade.orig"
  check "kavro-convert reset messages.dat" [ "$(od -An -tx1 "$work/upgrade/messages.dat" | tr -d ' \n')" = 300d0a300d0a ]
}

# The text of the first fenced block of the markdown FILE whose opening line is ```LANG and
# which holds TEXT.
guide_block() { python3 - "$@" <<'PY'
import sys
path, lang, text = sys.argv[1:4]
block, inside = [], False
for line in open(path, encoding="utf-8"):
    if not inside and line.rstrip() == "```" + lang:
        block, inside = [], True
    elif inside and line.rstrip() == "```":
        if text in "".join(block):
            sys.stdout.write("".join(block))
            sys.exit(0)
        inside = False
    elif inside:
        block.append(line)
sys.exit(f"no ```{lang} block with {text!r} in {path}")
PY
}

# The guide's recipes as a sysop sets them up from the installed copy in $prefix, whose
# examples are in $docs/examples: the game directory's path, the account the door runs as
# ($account) and the programs' full path put in, the door commands in $doors (standing for
# /usr/local/bin).

# installed_copy: the build installed into $work/prefix, its programs first on PATH; sets
# guide (the source's guide), prefix, docs and doors (empty).
installed_copy() {
  guide="$(cd "$lib/../../.." && pwd)/docs/sysop-guide.md"
  prefix="$work/prefix"
  docs="$prefix/share/doc/kavro-sysop-tools"
  cmake --install "$(dirname "$bin")" --prefix "$prefix" >/dev/null
  export PATH="$prefix/bin:$PATH"
  doors="$work/doors"
  mkdir "$doors"
}

# doorsys_game DIR: a new game directory of the installed demo data, called through DOOR.SYS.
doorsys_game() {
  mkdir "$1"
  kavro-make-demo-data "$1" >/dev/null
  sed -i 's/^BBSTYPE LOCAL/BBSTYPE DOORSYS/' "$1/kavro.cfg"
}

# deploy EXAMPLE GAME: the example set up for the game directory GAME, in $doors; its path in
# $deployed.
deploy() {
  deployed="$doors/$(basename "$2")-$1"
  sed "s#/srv/bbs/kavro#$2#g; s#/usr/local/bin/\(kavro-door[a-z0-9-]*\)#$doors/$(basename "$2")-\1#g
       s#/usr/bin/kavro-#$prefix/bin/kavro-#g; s#^\( *\)exec kavro-usered #\1exec $prefix/bin/kavro-usered #
       s#^\([^ ]* stream tcp nowait\) bbs #\1 $account #" "$docs/examples/$1" > "$deployed"
  chmod 755 "$deployed"
}

# guide_step GUIDE TEXT GAME: the sh block of GUIDE that holds TEXT, run for the game
# directory GAME.
guide_step() {
  guide_block "$1" sh "$2" |
    sed "s#/srv/bbs/kavro#$3#g; s#/usr/share/doc/kavro-sysop-tools#$docs#g; s#-o bbs -g bbs#-o $account#" | sh -e
}

# verify_units UNITDIR GAMEDIR GUIDE BINDIR: the service and the timer of GAMEDIR's instance pass
# systemd-analyze verify without a word, first as installed, then with the guide's drop-in
# (its recipe run with the game directory and a unit folder of the test's own); the
# service's command, run by hand as the unit gives it, purges GAMEDIR.
verify_units() {
  local units=$1 game=$2 guide=$3 bindir=$4
  local instance unit kind out
  instance=$(systemd-escape --path "$game")
  for kind in service timer; do
    out=$(systemd-analyze verify "$units/kavro-maint@$instance.$kind" 2>&1) || true
    check "kavro-maint@$instance.$kind passes systemd-analyze verify${out:+: $out}" [ -z "$out" ]
  done
  # What %I gives: the unescaped instance, which the unit puts after a slash.
  check "/%I of the instance is the game directory" [ "/$(systemd-escape --unescape "$instance")" = "$game" ]
  check "the service runs in the directory its instance names" grep -qx 'WorkingDirectory=/%I' "$units/kavro-maint@.service"

  mkdir "$work/units"
  cp "$units"/kavro-maint@.* "$work/units/"
  guide_block "$guide" sh "local.conf" | sed "s#/srv/bbs/kavro#$game#g; s#/etc/systemd/system#$work/units#g" > "$work/drop-in.sh"
  check "the guide's drop-in recipe runs" bash -e "$work/drop-in.sh"
  check "the drop-in names the account" grep -qx 'User=bbs' "$work/units/kavro-maint@$instance.service.d/local.conf"
  out=$(SYSTEMD_UNIT_PATH="$work/units:" systemd-analyze verify "kavro-maint@$instance.service" 2>&1) || true
  check "the service with the guide's drop-in passes systemd-analyze verify${out:+: $out}" [ -z "$out" ]

  # The command as systemd would run it: ${MAINT_DAYS} from the unit's Environment=.
  local days command
  days=$(sed -n 's/^Environment=MAINT_DAYS=//p' "$units/kavro-maint@.service")
  command=$(sed -n 's/^ExecStart=//p' "$units/kavro-maint@.service")
  command=${command//'${MAINT_DAYS}'/$days}
  check "the service runs $bindir/kavro-maint /D60" [ "$command" = "$bindir/kavro-maint /D60" ]
  users dated "$game/users.dat" Stays=60 Goes=61
  set +e
  (cd "$game" && KAVRO_CONSOLE=none timeout 20 $command </dev/null >/dev/null 2>&1)
  local code=$?
  set -e
  check "the service's command ends with exit code 0" [ "$code" -eq 0 ]
  check "the service's command purged the game directory" [ "$(users aliases "$game/users.dat" new)" = "Stays" ]
}

# run_cron_recipe GUIDE GAMEDIR: the guide's crontab line, its command run in GAMEDIR.
run_cron_recipe() {
  local guide=$1 game=$2 line
  line=$(guide_block "$guide" crontab "kavro-maint")
  read -r _ _ _ _ _ command <<<"$line"
  users dated "$game/users.dat" Stays=60 Goes=61
  check "the cron line's command runs" sh -c "${command//\/srv\/bbs\/kavro/$game}" </dev/null
  check "the cron line's command purged the game directory" [ "$(users aliases "$game/users.dat" new)" = "Stays" ]
}
