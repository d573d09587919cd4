#!/usr/bin/env bash
# Two people on two terminals, one drive C: A runs a program that waits for
# them, B runs a short one and comes back meanwhile. Neither touches the
# other's swap image or launch marker: A comes back too, nobody's session is
# logged as cut off, and both runs are logged.
# usage: two_on_one_drive.sh PATH-TO-KELVOR
set -u
. "$(dirname "$0")/lib/kelvor.sh" "$@"
make_drive "$drive"
sed -i '18s/N/Y/' "$drive/KELVOR/KELVOR.CNF"  # logUnhp: every run is logged
mkdir -p "$drive/TOOLS"
printf '#!/bin/sh\necho "A is waiting"\nread -r line\n' >"$drive/TOOLS/WAIT.BAT"
printf '#!/bin/sh\necho "B was quick"\n' >"$drive/TOOLS/QUICK.BAT"
chmod +x "$drive/TOOLS/WAIT.BAT" "$drive/TOOLS/QUICK.BAT"
catalogue_entry "$drive/KELVOR" 1 "Waiter" 'C:\TOOLS\' "WAIT.BAT" "" 0 N N
catalogue_entry "$drive/KELVOR" 2 "Quick" 'C:\TOOLS\' "QUICK.BAT" "" 0 N N

failed() {
  echo "FAIL: $1"
  for t in a b; do
    echo "---- pane $t ----"
    tm capture-pane -p -t "$t"
  done
  echo "---- C:\\KELVOR ----"
  ls -la "$drive/KELVOR"
  exit 1
}
log_size() { stat -c %s "$drive/KELVOR/$1" 2>/dev/null || echo 0; }
log_is() { [ "$(log_size "$1")" -eq "$2" ]; }
start() {
  new_pane "$1" "$(kelvor_command); echo kelvor-exit=\$?; sleep 100"
  until_true pane_shows 'Please make a selection' "$1" || failed "$1: the main screen did not come up"
}

start a
tm send-keys -t a Space
until_true pane_shows 'Waiter' a || failed "a: no menu"
tm send-keys -t a w
until_true pane_shows 'A is waiting' a || failed "a: the program did not run"

start b
tm send-keys -t b Space
until_true pane_shows 'Quick' b || failed "b: no menu"
tm send-keys -t b q
until_true log_is UNHP.LOG 62 || failed "b: the run was not logged"
wait_kelvor 'Please make a selection' b || failed "b: did not come back"
[ ! -e "$drive/KELVOR/UNHU.LOG" ] || failed "a session was logged as cut off: $(cat "$drive/KELVOR/UNHU.LOG")"
[ "$(ls "$drive/KELVOR" | grep -c 'TMP$')" -eq 1 ] || failed "a's launch marker is not there"
grep -q 'A is waiting' <(tm capture-pane -p -t a) || failed "a's program is no longer shown"

tm send-keys -t a 'done' Enter
until_true log_is UNHP.LOG 124 || failed "a: the run was not logged"
wait_kelvor 'Please make a selection' a || failed "a: did not come back"
pane_shows "Can't open disk file" a && failed "a lost its swap image"
grep -q '^WAIT.BAT' <(fold -w 62 "$drive/KELVOR/UNHP.LOG" | sed -n 2p) || failed "a's run is not the second record"

for t in a b; do
  tm send-keys -t "$t" F10
  until_true pane_shows 'kelvor-exit=0' "$t" || failed "$t: F10 did not end kelvor"
done
[ ! -e "$drive/KELVOR/UNHU.LOG" ] || failed "a session was logged as cut off"
left=$(ls "$drive/KELVOR" | grep -E 'TMP|SHL')
[ -z "$left" ] || failed "files left behind: $left"
echo PASS
