#!/usr/bin/env bash
# As a new user would: an ordinary key opens the menu, a sub-menu opens, an
# entry runs a real program in the terminal, the user answers it, and Kelvor
# comes back to the main screen.
# usage: menu_launch.sh PATH-TO-KELVOR
set -u
. "$(dirname "$0")/lib/kelvor.sh" "$@"
make_drive "$drive"
mkdir -p "$drive/TOOLS"
cat >"$drive/TOOLS/GREET.BAT" <<'SH'
#!/bin/sh
printf 'What is your name? '
read -r name
echo "Hello, $name, from a real program."
SH
chmod +x "$drive/TOOLS/GREET.BAT"
catalogue_entry "$drive/KELVOR" 1 "Tools" "NEXT" "" "" 0 N N
catalogue_entry "$drive/KELVOR" 2 "Quit menu" "NEXT" "" "" 0 N N
catalogue_entry "$drive/KELVOR" 11 "Greeter" 'C:\TOOLS\' "GREET.BAT" "" 0 Y N


start_kelvor
wait_for 'Kelvor V1.1' || fail "the main screen did not come up"
tm send-keys -t k Space
wait_for 'Tools' || fail "an ordinary key did not open the menu"
tm send-keys -t k Enter
wait_for 'Greeter' || fail "the sub-menu did not open"
tm send-keys -t k g
wait_for 'What is your name?' || fail "the program did not run"
tm send-keys -t k 'Ada' Enter
wait_for 'Hello, Ada, from a real program.' || fail "the program did not answer"
back_after_pause
wait_for 'Kelvor V1.1' || fail "the title box did not come back"
tm send-keys -t k F10
until_true session_gone || fail "F10 did not end kelvor"
echo "PASS"
