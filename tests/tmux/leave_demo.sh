#!/usr/bin/env bash
# Leaving the demo as the README says, on the drive scripts/demo.sh makes
# (kelvor-admin init --demo) and with kelvor started from a shell as the
# script starts it: F10 on the main screen logs off and brings the password
# box back; the master password KELVOR, F9, Esc and X end Kelvor, which
# clears the screen, and the shell is back with status 0. Nothing of it is
# a refusal: no DENY.LOG, and every count of DENY.CNT is 0.
# usage: leave_demo.sh PATH-TO-KELVOR
set -u
kelvor=$(realpath "${1:?usage: leave_demo.sh PATH-TO-KELVOR}")
admin="$(dirname "$kelvor")/kelvor-admin"
readme="$(dirname "$0")/../../README.md"
. "$(dirname "$0")/lib/scratch.sh"
. "$(dirname "$0")/lib/pane.sh"
export LANG=C.UTF-8 TERM=xterm-256color
[ -x "$admin" ] || { echo "FAIL: no kelvor-admin beside $kelvor"; exit 1; }
# The steps below are the README's: a README that says otherwise fails here.
tr '\n' ' ' <"$readme" | tr -s ' ' |
  grep -qF 'To end Kelvor itself, type the master password `KELVOR`, press F9, Esc (which closes the administration program) and `X`' ||
  { echo "FAIL: the README no longer says how to leave the demo as this test does"; exit 1; }
drive="$work/drive_c"
"$admin" init --demo "$drive" >/dev/null || { echo "FAIL: kelvor-admin init --demo failed"; exit 1; }
home="$drive/KELVOR"
[ -e "$home/DENY.LOG" ] && { echo "FAIL: a new demo drive has a DENY.LOG"; exit 1; }

tm new-session -d -s k -x 80 -y 25 \
  "env -i KELVOR_SETTINGS_DIR='$settings' HOME='$work' PATH='$PATH' TERM=xterm-256color LANG=C.UTF-8 KELVOR_DRIVE_C='$drive' PS1='$ ' sh" ||
  { echo "FAIL: tmux did not start"; exit 1; }
wait_for '$' || fail "no shell prompt"
tm send-keys -t k "'$kelvor'; echo kelvor-exit=\$?" Enter
wait_for 'Enter Password' || fail "the demo drive asks for no password"

tm send-keys -t k guest Enter
wait_kelvor '....Guest' || fail "GUEST opened no session"
tm send-keys -t k F10
wait_for 'Enter Password' || fail "F10 did not log off to the password box"

tm send-keys -t k KELVOR Enter
wait_kelvor 'System_Administrator' || fail "the master password opened no session"
tm send-keys -t k F9
wait_for 'Kelvor Administration' || fail "F9 did not start the administration program"
wait_for 'Esc: quit' || fail "no list of the administration program"
tm send-keys -t k Escape
wait_kelvor 'Xit to DOS' || fail "Esc did not close the administration program for the administrator menu"
tm send-keys -t k X
wait_for 'kelvor-exit=0' || fail "X did not end kelvor with status 0"
pane_lacks 'Kelvor V1.1' || fail "Kelvor's screen is still there"
pane | grep -qxF 'Type KELVOR to return to program.' || fail "no farewell line"
tm send-keys -t k 'echo shell-back' Enter
wait_for 'shell-back' || fail "the shell does not answer after kelvor"

[ -e "$home/DENY.LOG" ] && fail "leaving logged a refusal: $(od -c "$home/DENY.LOG" | head -3)"
# DENY.CNT: a record of 84 bytes for each terminal or caller, its count at byte 42.
if [ -e "$home/DENY.CNT" ]; then
  awk 'BEGIN { RS = "\r\n" } length($0) && substr($0, 42, 1) != "0" { bad = 1 } END { exit bad }' "$home/DENY.CNT" ||
    fail "leaving counted a refusal: $(tr '\r\n' '  ' <"$home/DENY.CNT")"
fi
echo "PASS"
exit 0
