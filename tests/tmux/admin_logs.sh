#!/usr/bin/env bash
# The logs screen of the full-screen administration program on the demo
# drive, after a refused password and a session: the month with its dash
# taken out of the middle is refused and comes back as typed, to have the
# dash put in again; the month's logs show the refusal and the session, and
# after each the bar is on the log just shown; Esc from the list offers the
# month in force again, Enter keeping it.
# usage: admin_logs.sh PATH-TO-KELVOR
set -u
kelvor=$(realpath "${1:?usage: admin_logs.sh PATH-TO-KELVOR}")
. "$(dirname "$0")/lib/scratch.sh"
. "$(dirname "$0")/lib/pane.sh"
. "$(dirname "$0")/lib/admin_screen.sh"
# A refused password (three keys) and Clerk's session, both of this month.
kelvor_on_drive k
tm send-keys -t k xyz Enter
wait_for 'Please retry.' || fail "xyz was not refused"
until_true test -s "$drive/KELVOR/DENY.LOG" || fail "the refusal was not logged"
# Keys typed under the message are dropped.
wait_gone 'Please retry.' || fail "the refusal's message stays"
tm send-keys -t k clerk Enter
wait_kelvor '....Clerk' || fail "CLERK opened no session"
tm send-keys -t k F10
wait_for 'Enter Password' || fail "F10 did not log off"
until_true test -s "$drive/KELVOR/UNHU.LOG" || fail "the session was not logged"
tm kill-session -t k
until_true session_gone k || fail "the first kelvor did not end"
admin_open

keys l
wait_for 'Month (MM-YYYY; blank for every month)' || fail "L asked no month"
month=$(field_text)
[[ $month =~ ^[01][0-9]-[0-9]{4}$ ]] || fail "the box does not offer this month: [$month]"
keys Home Right Right DC
wait_field "${month/-/}" || fail "Delete did not take the dash: [$(field_text)]"
keys Enter
wait_for 'A month is written MM-YYYY, like 03-2027' || fail "a month without its dash was not refused"
keys Space
wait_field "${month/-/}" || fail "the month typed did not come back: [$(field_text)]"
keys Home Right Right
typed -
wait_field "$month" || fail "the dash did not go back in: [$(field_text)]"
keys Enter
wait_for "Kelvor Administration - Logs, $month" || fail "the month's logs are not offered"
wait_bar 'Sessions           UNHU.LOG' || fail "the bar is not on the first log: [$(bar_text)]"

keys Down Down Down Down Enter
wait_for 'Esc: back' || fail "Enter showed no log"
wait_for '***' || fail "the refused password's three keys are not shown"
keys Escape
wait_bar 'Refused passwords  DENY.LOG' || fail "the bar left the log just shown: [$(bar_text)]"
keys Home Enter
wait_for 'CLERK' || fail "the session log does not show Clerk's session"
keys Escape
wait_bar 'Sessions           UNHU.LOG' || fail "the bar left the session log: [$(bar_text)]"
keys Escape
wait_for 'Month (MM-YYYY; blank for every month)' || fail "Esc did not ask for another month"
wait_field "$month" || fail "the month in force is not offered again: [$(field_text)]"
keys Enter
wait_for "Kelvor Administration - Logs, $month" || fail "Enter did not keep the month"
keys Escape
wait_for 'Month (MM-YYYY' || fail "no month asked"
keys C-u Enter
wait_for 'Kelvor Administration - Logs, every month' || fail "a blank month is not every month"
echo "PASS"
exit 0
