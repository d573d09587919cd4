#!/usr/bin/env bash
# The users screen of the full-screen administration program on the demo
# drive: a word put into the middle of a name is saved and the bar stays on
# that user; another user's name is refused and offered again as typed, the
# bar still on the same user; a new user whose password another user has is
# refused, and the name and level typed come back, Enter keeping each; Enter
# on a level keeps it. USER.LOG is compared byte for byte at each step.
# usage: admin_users.sh PATH-TO-KELVOR
set -u
kelvor=$(realpath "${1:?usage: admin_users.sh PATH-TO-KELVOR}")
. "$(dirname "$0")/lib/scratch.sh"
. "$(dirname "$0")/lib/pane.sh"
. "$(dirname "$0")/lib/user.sh"
. "$(dirname "$0")/lib/admin_screen.sh"
users="$drive/KELVOR/USER.LOG"
# want PASSWORD LEVEL NAME ...: the user file of those users, in $work/want.
want() {
  mkdir -p "$work/want"
  rm -f "$work/want/USER.LOG"
  while [ $# -gt 0 ]; do
    user_record "$work/want" "$1" "$2" "$3"
    shift 3
  done
}
want GUEST 0 Guest CLERK 3 Clerk STAFF 5 'Staff Member' CHIEF 9 Chief
cmp -s "$users" "$work/want/USER.LOG" || { echo "FAIL: the demo's user file is not the four demo users"; exit 1; }
admin_open
keys u
wait_for 'Kelvor Administration - Users' || fail "U did not open the users"
wait_bar 'Guest                     level 0' || fail "the bar is not on the first user: [$(bar_text)]"

# Staff Member becomes Staff Team Member.
keys Down Down Enter
wait_for 'Users - Staff Member' || fail "Enter did not open Staff Member"
keys n
wait_field 'Staff Member' || fail "the name is not in the box: [$(field_text)]"
keys Left Left Left Left Left Left
typed 'Team '
wait_field 'Staff Team Member' || fail "the word did not go into the middle: [$(field_text)]"
keys Enter
wait_bar 'Staff Team Member         level 5' || fail "the bar left the renamed user: [$(bar_text)]"
want GUEST 0 Guest CLERK 3 Clerk STAFF 5 'Staff Team Member' CHIEF 9 Chief
cmp "$users" "$work/want/USER.LOG" || fail "USER.LOG is not the old one with the new name"

# Chief may not take Clerk's name: refused, offered again, mended.
keys Down Enter
wait_for 'Users - Chief' || fail "Enter did not open Chief"
keys n
wait_field 'Chief' || fail "Chief's name is not in the box: [$(field_text)]"
keys C-u
typed 'clerk'
keys Enter
wait_for 'there is a user "Clerk" already' || fail "a second Clerk was not refused"
keys Space
wait_field 'clerk' || fail "the box did not come back with the name typed: [$(field_text)]"
keys Home DC
typed 'Head C'
wait_field 'Head Clerk' || fail "[$(field_text)]"
keys Enter
wait_bar 'Head Clerk                level 9' || fail "the bar left the user after the refusal: [$(bar_text)]"
want GUEST 0 Guest CLERK 3 Clerk STAFF 5 'Staff Team Member' CHIEF 9 'Head Clerk'
cmp "$users" "$work/want/USER.LOG" || fail "USER.LOG is not the old one with Head Clerk"

# A new user with Clerk's password: refused; name and level come back.
keys Down Enter
wait_for 'Name of the new user' || fail "(add a user) asked no name"
typed 'Ann Smith'
keys Enter
wait_for 'Security level (0-9)' || fail "no level asked"
keys 4 Enter
wait_for 'Password for Ann Smith' || fail "no password asked"
typed 'clerk'
keys Enter
wait_for 'The password once more' || fail "the password was not asked twice"
typed 'clerk'
keys Enter
wait_for 'another user has this password; choose another' || fail "Clerk's password was not refused"
cmp "$users" "$work/want/USER.LOG" || fail "the refused user changed USER.LOG"
keys Space
wait_field 'Ann Smith' || fail "the name typed did not come back: [$(field_text)]"
keys Enter
wait_for 'Security level (0-9)' || fail "no level asked again"
wait_field '4' || fail "the level typed did not come back: [$(field_text)]"
keys Enter
wait_for 'Password for Ann Smith' || fail "no password asked again"
typed 'ann'
keys Enter
wait_for 'The password once more' || fail "the password was not asked twice"
typed 'ann'
keys Enter
wait_bar 'Ann Smith                 level 4' || fail "the bar is not on the new user: [$(bar_text)]"
wait_for '(add a user)' || fail "the list lost its last line"
want GUEST 0 Guest CLERK 3 Clerk STAFF 5 'Staff Team Member' CHIEF 9 'Head Clerk' ANN 4 'Ann Smith'
cmp "$users" "$work/want/USER.LOG" || fail "USER.LOG is not the old one with Ann Smith"

# Enter on her level keeps it.
keys Enter
wait_for 'Users - Ann Smith' || fail "Enter did not open Ann Smith"
keys l
wait_field '4' || fail "the level box does not show 4: [$(field_text)]"
keys Enter
wait_bar 'Ann Smith                 level 4' || fail "the bar left Ann Smith: [$(bar_text)]"
cmp "$users" "$work/want/USER.LOG" || fail "Enter on the level changed USER.LOG"
echo "PASS"
exit 0
