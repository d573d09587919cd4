#!/usr/bin/env bash
# Two Kelvors on one drive as the administrator sees them: kelvor-admin who
# lists both, watch shows one's screen, colours and all, as it moves through
# the menu while the keys typed at the watch go nowhere, and logoff ends the
# program it runs and its session, with the records of both.
# usage: live_sessions.sh PATH-TO-KELVOR
set -u
. "$(dirname "$0")/lib/kelvor.sh" "$@"
admin="$(dirname "$kelvor")/kelvor-admin"
[ -x "$admin" ] || { echo "SKIP: no kelvor-admin beside $kelvor"; exit 77; }
make_drive "$drive"
sed -i '1s/^0/2/' "$drive/KELVOR/KELVOR.CNF"  # logins
sed -i '18s/N/Y/' "$drive/KELVOR/KELVOR.CNF"  # logUnhp: every run is logged
user_record "$drive/KELVOR" SECRET 5 "Mary Jones"
mkdir -p "$drive/TOOLS"
printf '#!/bin/sh\necho "Mary is waiting"\nread -r line\necho "got $line" >"%s/answer"\n' "$work" >"$drive/TOOLS/WAIT.BAT"
chmod +x "$drive/TOOLS/WAIT.BAT"
catalogue_entry "$drive/KELVOR" 1 "Tools" "NEXT" "" "" 0 N N
catalogue_entry "$drive/KELVOR" 11 "Waiter" 'C:\TOOLS\' "WAIT.BAT" "" 0 Y N

failed() {
  echo "FAIL: $1"
  for t in a b w; do
    echo "---- pane $t ----"
    tm capture-pane -p -t "$t:" 2>/dev/null
  done
  echo "---- who ----"
  "$admin" --drive "$drive" who
  exit 1
}
start() {  # start SESSION COMMAND
  new_pane "$1" "$(clean_env) KELVOR_DRIVE_C='$drive' $2; echo exit=\$?; sleep 100"
}
who() { "$admin" --drive "$drive" who "$@"; }
who_says() { who | grep -qE -- "$1"; }
# The two panes show the same text in the same colours. A pane's history
# decides how tmux keeps an erased cell, so the colours are compared as a
# set, without the resets and the black of the background.
colours() { tm capture-pane -e -p -t "$1:" | grep -o $'\e\[[0-9;]*m' | grep -vxE $'\e\\[(0|39|40|49)?m' | sort -u; }
same_screen() {
  [ "$(tm capture-pane -p -t a:)" = "$(tm capture-pane -p -t w:)" ] && [ "$(colours a)" = "$(colours w)" ]
}

tm start-server
start a "'$kelvor'"
until_true pane_shows 'Enter Password' a || failed "a: no password screen"
tm send-keys -t a: SECRET Enter
until_true pane_shows 'Please make a selection' a || failed "a: the login did not open the main screen"
start b "'$kelvor'"
until_true pane_shows 'Enter Password' b || failed "b: no password screen"
tty_a=$(tm display-message -p -t a: '#{pane_tty}')
tty_b=$(tm display-message -p -t b: '#{pane_tty}')

# who: one line each, the session's user and level, the other's state.
until_true who_says "^ +0 $tty_a +- +Mary Jones +5 +[0-9-]+ [0-9:]+ main screen\$" || failed "who: a is not listed"
who_says "^ +1 $tty_b +- +password screen +- +[0-9-]+ [0-9:]+ password screen\$" || failed "who: b is not listed"
[ "$(who | wc -l)" -eq 3 ] || failed "who lists more than the heading and two Kelvors"
who --csv | grep -qE "^1,$tty_b,,,,password screen,[0-9-]+ [0-9:]+,,,\$" || failed "who --csv: b's line"
[ "$(who --json | grep -c '^{"slot":[01],"pid":[0-9]*,"terminal":"/dev/')" -eq 2 ] || failed "who --json: an object a line"
who --csv --json 2>/dev/null && failed "who took --csv and --json at once"

# watch: the live copy follows a's screen through the menu.
start w "'$admin' watch 0"
until_true same_screen || failed "watch does not show a's main screen as a shows it"
tm send-keys -t a: Space
until_true pane_shows 'Tools' w || failed "watch did not show the menu opening"
until_true same_screen || failed "watch does not show the menu as a shows it"
until_true who_says "^ +0 .* menu\$" || failed "who: a is not in the menu"
tm send-keys -t a: Enter
until_true pane_shows 'Waiter' w || failed "watch did not show the sub-menu"
# What is typed at the watch reaches nobody.
tm send-keys -t w: w Enter x
until_true same_screen || failed "the watch changed"
who_says "^ +0 .* menu 1\$" || failed "a key typed at the watch reached a"
tm send-keys -t w: q
until_true pane_shows 'exit=0' w || failed "q did not end the watch"
pane_shows 'Waiter' a || failed "a's screen changed when the watch ended"

# logoff: the program ends as the session does, and both are recorded.
tm send-keys -t a: w
until_true pane_shows 'Mary is waiting' a || failed "a: the program did not run"
until_true who_says "^ +0 .* menu 11, WAIT\\.BAT for [0-9]+:[0-9]{2}:[0-9]{2}\$" ||
  failed "who: a's program is not shown"
"$admin" --drive "$drive" logoff 1 >"$work/out" 2>&1 && failed "logoff of a password screen was taken"
grep -qF 'nobody is logged in there (password screen)' "$work/out" || failed "logoff of b: $(cat "$work/out")"
# A request that is not for this run of a Kelvor does nothing.
printf 'KELVOR LOGOFF 1\nid=0000000000000000\nmessage=forged\n' >"$drive/KELVOR/KELVOR.REQ"
until_true test ! -s "$drive/KELVOR/KELVOR.REQ" || failed "a did not take the forged request off its file"
pane_shows 'Mary is waiting' a || failed "a forged request ended a's program"
"$admin" --drive "$drive" logoff "${tty_a#/dev/}" --message "Closing for the night" >"$work/out" 2>&1 ||
  failed "logoff: $(cat "$work/out")"
grep -qxF 'logged off Mary Jones (slot 0)' "$work/out" || failed "logoff said: $(cat "$work/out")"
until_true pane_shows 'The administrator has ended this session.' a || failed "a did not show that the session ended"
pane_shows 'Closing for the night' a || failed "a did not show the message"
until_true pane_shows 'Enter Password' a || failed "a did not go to its password screen"
[ ! -e "$work/answer" ] || failed "the program read a line: $(cat "$work/answer")"
until_true test -s "$drive/KELVOR/UNHU.LOG" || failed "no session record"
user=$(head -c 25 "$drive/KELVOR/UNHU.LOG")
[ "$user" = "$(printf '%-25s' '* MARY JONES')" ] || failed "the session record's user is \"$user\""
[ "$(stat -c %s "$drive/KELVOR/UNHU.LOG")" -eq 50 ] || failed "not one session record"
grep -q '^WAIT.BAT' "$drive/KELVOR/UNHP.LOG" || failed "the ended run was not recorded"
ls "$drive/KELVOR" | grep -q 'TMP$' && failed "the launch marker was left"
until_true who_says "^ +0 $tty_a +- +password screen " || failed "who: a is not at its password screen"

# Gone with their Kelvors.
for t in a b; do
  tm kill-session -t "$t"
done
nobody_listed() { [ -z "$(who | sed 1d)" ]; }
until_true nobody_listed || failed "who still lists a Kelvor that ended"
ls "$drive/KELVOR" | grep -qE 'SES$|REQ$' && failed "the files of the ended Kelvors were left: $(ls "$drive/KELVOR")"
echo "PASS"
