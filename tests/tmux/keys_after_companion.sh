#!/usr/bin/env bash
# A companion program that has left its alternate screen but lingers before
# it ends: Kelvor's main screen is back, and a key typed now is Kelvor's.
# It waits until the companion has ended, then acts (F7 opens the
# information box) instead of being lost in the companion's terminal.
# usage: keys_after_companion.sh PATH-TO-KELVOR
set -u
. "$(dirname "$0")/lib/kelvor.sh" "$@"
make_drive "$drive"
mkfifo "$work/go"
# The calculator's stand-in: a box on the alternate screen until Enter, then
# the normal screen again, and it ends only when the test lets it.
cat >"$drive/KELVOR/CALC.EXE" <<SH
#!/bin/sh
printf '\033[?1049h\033[2J\033[HA BOX OVER KELVOR'
read -r line
printf '\033[?1049l'
read -r line <'$work/go'
SH
chmod +x "$drive/KELVOR/CALC.EXE"

new_pane k "exec $(kelvor_command)"
wait_kelvor 'Please make a selection' || fail "the main screen did not come up"
tm send-keys -t k F5
wait_for 'A BOX OVER KELVOR' || fail "F5 did not start the companion"
tm send-keys -t k Enter
wait_gone 'A BOX OVER KELVOR' || fail "the companion did not leave its alternate screen"
wait_for 'Please make a selection' || fail "Kelvor's screen is not back"
kelvor_alone && fail "the companion has ended already"
tm send-keys -t k F7
timeout 30 sh -c "echo >'$work/go'" || fail "the companion did not wait to be let go"
wait_for 'Kelvor - System Information' || fail "F7, typed while the companion ended, was lost"
kelvor_alone || fail "the companion still runs"
tm send-keys -t k Escape
wait_gone 'System Information' || fail "a key did not close the box"
tm send-keys -t k F10
until_true session_gone || fail "F10 did not end kelvor"
echo "PASS"
