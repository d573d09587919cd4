#!/usr/bin/env bash
# The real kelvor on an 80x25 tmux pane, started from a shell: the main
# screen comes up with box lines and a running clock, F10 quits to the
# prompt with the goodbye line, and the terminal is sane again.
# usage: main_screen.sh PATH-TO-KELVOR
set -u
. "$(dirname "$0")/lib/kelvor.sh" "$@"
export LANG=C.UTF-8 TERM=xterm-256color
make_drive "$drive"

clock() { pane | sed -n 2p | grep -oE '[0-9]{2}:[0-9]{2}:[0-9]{2}' | head -1; }

start_shell "KELVOR_DRIVE_C='$drive'"
tm send-keys -t k "stty -g >'$work/before'; '$kelvor'; echo kelvor-exit=\$?; stty -g >'$work/after'" Enter

wait_for 'Kelvor V1.1' || fail "the main screen did not come up"
pane | grep -qE '[╒═╕│╘╛]' || fail "box lines are not drawn as box characters"

first=$(clock)
[ -n "$first" ] || fail "no clock on row 2"
moved() { now=$(clock) && [ -n "$now" ] && [ "$now" != "$first" ]; }
until_true moved || fail "the clock stands still at $first"

tm send-keys -t k F10
wait_for 'kelvor-exit=0' || fail "F10 did not end kelvor with status 0"
pane | grep -qxF 'Type KELVOR to return to program.' || fail "the goodbye line is not on the terminal"

tm send-keys -t k 'clear; stty -a' Enter
wait_for 'speed' || fail "stty gave no answer"
modes=$(pane | tr -s ' \n' '\n\n')
echo "$modes" | grep -qx 'echo' || fail "echo is off after kelvor"
echo "$modes" | grep -qx 'icanon' || fail "icanon is off after kelvor"
cmp -s "$work/before" "$work/after" || fail "the terminal modes differ from before kelvor"
echo "PASS"
exit 0
