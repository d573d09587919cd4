#!/usr/bin/env bash
# The sessions screen of the full-screen administration program with three
# Kelvors on the demo drive: Clerk's, one at its password box and the
# administrator's own. A logoff of the one at the password box is refused
# and the bar stays on it; Clerk is logged off with a message that got a
# word in its middle, which Clerk's screen shows as typed; the bar stays on
# Clerk's Kelvor, which writes the session record of an automatic logoff.
# usage: admin_sessions.sh PATH-TO-KELVOR
set -u
kelvor=$(realpath "${1:?usage: admin_sessions.sh PATH-TO-KELVOR}")
. "$(dirname "$0")/lib/scratch.sh"
. "$(dirname "$0")/lib/pane.sh"
. "$(dirname "$0")/lib/admin_screen.sh"
kelvor_on_drive a
tm send-keys -t a clerk Enter
wait_kelvor '....Clerk' a || fail "CLERK opened no session in a"
kelvor_on_drive b
tty_a=$(tm display-message -p -t a '#{pane_tty}'); tty_a="${tty_a#/dev/} "
tty_b=$(tm display-message -p -t b '#{pane_tty}'); tty_b="${tty_b#/dev/} "
admin_open
keys s
wait_for 'Kelvor Administration - Sessions: 3 Kelvors' || fail "S did not show three Kelvors"
bar_shows() { bar_text | grep -qF -- "$1"; }
until_true bar_shows "$tty_a" || fail "the bar is not on Clerk's Kelvor, the first: [$(bar_text)]"
bar_shows 'Clerk' || fail "the list does not name Clerk: [$(bar_text)]"

keys Down
until_true bar_shows "$tty_b" || fail "the bar is not on the Kelvor at its password box: [$(bar_text)]"
keys Enter
wait_for 'Log off' || fail "Enter offered no actions"
keys l
wait_for 'Not logged off: nobody is logged in there (password screen)' || fail "the logoff of nobody was not refused"
keys Space
wait_for 'Enter: watch or log off' || fail "the list did not come back"
until_true bar_shows "$tty_b" || fail "the bar left the Kelvor at its password box: [$(bar_text)]"

keys Up
until_true bar_shows "$tty_a" || fail "the bar did not go up to Clerk's Kelvor: [$(bar_text)]"
keys Enter
wait_for 'Log off' || fail "Enter offered no actions for Clerk"
keys l
wait_for 'Message to show (blank for none)' || fail "no message asked"
typed 'Closing now'
keys Left Left Left
typed 'time '
wait_field 'Closing time now' || fail "the word did not go into the middle: [$(field_text)]"
keys Enter
wait_for 'Log off Clerk? (Y/N)' || fail "the logoff was not asked"
keys y
wait_for 'The administrator has ended this session.' a || fail "Clerk's screen does not say the session ended"
wait_for 'Closing time now' a || fail "Clerk's screen does not show the message as typed"
wait_for 'Clerk is logged off' || fail "the administrator is not told"
keys Space
wait_for 'Enter: watch or log off' || fail "the list did not come back after the logoff"
until_true bar_shows "$tty_a" || fail "the bar left Clerk's Kelvor: [$(bar_text)]"
# Clerk's Kelvor ends the session as an automatic logoff does.
wait_gone 'The administrator has ended this session.' a || fail "the message stays on Clerk's screen"
wait_for 'Enter Password' a || fail "Clerk's Kelvor did not go to its password box"
until_true test -s "$drive/KELVOR/UNHU.LOG" || fail "no session record"
head -c 25 "$drive/KELVOR/UNHU.LOG" | cmp - <(printf '%-25s' '* CLERK') || fail "the record does not name * CLERK"
echo "PASS"
exit 0
