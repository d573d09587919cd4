#!/usr/bin/env bash
# A program writes to the account's own terminal: the cursor to the top left
# and a question for its position. The terminal's answer (ESC[1;1R) comes in
# as if typed, at the main screen of a level-9 user who may open the DOS
# shell with F3; it opens nothing, and the next key works as ever.
# usage: cursor_report.sh PATH-TO-KELVOR
set -u
. "$(dirname "$0")/lib/kelvor.sh" "$@"
make_drive "$drive"
sed -i -e '1s/^0/2/' -e '2s/^0/9/' "$drive/KELVOR/KELVOR.CNF"  # mode 2, the DOS shell from level 9
user_record "$drive/KELVOR" SECRET 9 "Mary Jones"

start_kelvor "PS1='dos> '"
wait_for 'Enter Password' || fail "no login screen"
tm send-keys -t k 'secret' Enter
wait_for 'F3-DOS shell' || fail "Mary's main screen offers no DOS shell"

tty=$(tm display-message -p -t k '#{pane_tty}')
[ -c "$tty" ] || fail "no terminal for the pane"
printf '\033[1;1H\033[6n' >"$tty"
# F7 after the answer: its box shows that Kelvor read the answer and then
# the key at its main screen.
tm send-keys -t k F7
for _ in $(seq 300); do
  pane | grep -qF 'Type EXIT to return to Kelvor' && fail "the cursor report opened the DOS shell"
  pane | grep -qF 'System Information' && break
  sleep 0.1
done
pane | grep -qF 'System Information' || fail "F7 after the cursor report opened no information box"
pane | grep -qF 'Type EXIT to return to Kelvor' && fail "the cursor report opened the DOS shell"
tm send-keys -t k Escape
for _ in $(seq 300); do
  pane | grep -qF 'System Information' || break
  sleep 0.1
done
pane | grep -qF 'System Information' && fail "a key did not close the box"
tm send-keys -t k F10
wait_for 'Enter Password' || fail "F10 did not log Mary off"
echo "PASS"
exit 0
