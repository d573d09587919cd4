#!/usr/bin/env bash
# As a new user would, on a drive made by `kelvor-admin init --demo` (what
# scripts/demo.sh sets up): log in with a demo password, open a sub-menu,
# run a program, write mail to another user with F6, log off with F10, log
# in as that user, see the MAIL sign and read the message; then
# `kelvor-admin report sessions` shows both sessions. Drive C is named
# relative to the directory Kelvor starts in, as a user may write it: the
# mail program, which runs in C:\KELVOR, must still find that drive.
# usage: demo_mail_round.sh PATH-TO-KELVOR
set -u
. "$(dirname "$0")/lib/kelvor.sh" "$@"
admin="$(dirname "$kelvor")/kelvor-admin"
export LANG=C.UTF-8 TERM=xterm-256color
[ -x "$admin" ] || { echo "FAIL: no kelvor-admin beside $kelvor"; exit 1; }
(cd "$work" && "$admin" init --demo drive_c) || { echo "FAIL: kelvor-admin init --demo failed"; exit 1; }

day=$(date +%m-%d-%Y)  # the sessions' login date
drive=drive_c  # as the user names it, from $work
new_pane k "cd '$work' && exec $(kelvor_command)"
wait_for 'Enter Password' || fail "the demo drive asks for no password"

# CLERK: level 3, with mail.
tm send-keys -t k clerk Enter
wait_for '....Clerk' || fail "the demo password CLERK opened no session"
wait_for 'F6-Mail' || fail "no mail key on the demo drive"
pane | grep -qF 'MAIL' && fail "a MAIL sign before anyone wrote"
tm send-keys -t k Space
wait_for 'Files and disks' || fail "an ordinary key did not open the menu"
tm send-keys -t k f
wait_for 'Free disk space' || fail "the sub-menu did not open"
tm send-keys -t k f
wait_for 'Filesystem' || fail "the program did not run"
back_after_pause "the program"

tm send-keys -t k F6
wait_for 'Kelvor Mail - messages' || fail "F6 did not start the mail program"
wait_for 'No messages.' || fail "the new user has messages"
tm send-keys -t k w
wait_for 'Kelvor Mail - new message' || fail "W opened no form"
tm send-keys -t k 'Staff Member' Enter 'Printer' Enter 'The printer on floor 2 is fixed.'
wait_for 'The printer on floor 2 is fixed.' || fail "the message text did not show"
tm send-keys -t k F2
wait_for 'The message was sent to Staff Member.' || fail "the message was not sent"
tm send-keys -t k Escape
wait_for '....Clerk' || fail "Esc did not bring Kelvor back"
wait_kelvor 'Please make a selection' || fail "no main screen after the mail program"
tm send-keys -t k F10
wait_for 'Enter Password' || fail "F10 did not log off"

# STAFF (the user "Staff Member", level 5) finds the message.
tm send-keys -t k staff Enter
wait_for '....Staff' || fail "the demo password STAFF opened no session"
wait_for 'F6-Mail' || fail "no main screen for STAFF"
[ "$(pane | sed -n 7p | cut -c71-74)" = "MAIL" ] || fail "no MAIL sign at row 7, column 71"
tm send-keys -t k F6
wait_for 'Kelvor Mail - messages' || fail "F6 did not start the mail program for STAFF"
wait_for 'Printer' || fail "the message is not in the list"
pane | grep -E '^ Clerk +Staff Member +[0-9-]+ [0-9:]+ Printer' >/dev/null || fail "the list line is not from Clerk to Staff Member"
tm send-keys -t k Enter
wait_for 'Kelvor Mail - message ' || fail "Enter did not open the message"
wait_for 'The printer on floor 2 is fixed.' || fail "the message text is not shown"
pane | grep -qF 'From:    Clerk' || fail "the message does not name its sender"
tm send-keys -t k Escape
wait_for 'Kelvor Mail - messages' || fail "Esc did not go back to the list"
tm send-keys -t k Escape
wait_kelvor 'Please make a selection' || fail "no main screen after reading"
tm send-keys -t k F10
wait_for 'Enter Password' || fail "F10 did not log STAFF off"

report=$(KELVOR_DRIVE_C="$work/drive_c" "$admin" report sessions 2>&1) || fail "report sessions failed: $report"
echo "$report" | grep -qE "^CLERK +$day " || fail "report sessions lacks CLERK's session: $report"
echo "$report" | grep -qE "^STAFF MEMBER +$day " || fail "report sessions lacks STAFF MEMBER's session: $report"
[ "$(echo "$report" | grep -cE " $day ")" = 2 ] || fail "report sessions shows other than two sessions: $report"
programs=$(KELVOR_DRIVE_C="$work/drive_c" "$admin" report programs 2>&1) || fail "report programs failed: $programs"
echo "$programs" | grep -qF 'DF.BAT' || fail "report programs lacks the program run: $programs"
echo "PASS"
exit 0
