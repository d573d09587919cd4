#!/usr/bin/env bash
# The menu screen of the full-screen administration program on the demo
# drive: in the sub-menu "Files and disks" (its screen named by its title)
# an entry's title gets a word in its middle and its directory loses its
# colon; the entry is refused, and every question comes back with what was
# typed, the switches with their answers for Enter to keep; mended, the
# entry is saved and the bar stays on it, and on the sub-menu a level up.
# A move to a key that is taken is refused and the key typed comes back.
# The catalogue is compared byte for byte.
# usage: admin_menu.sh PATH-TO-KELVOR
set -u
kelvor=$(realpath "${1:?usage: admin_menu.sh PATH-TO-KELVOR}")
. "$(dirname "$0")/lib/scratch.sh"
. "$(dirname "$0")/lib/pane.sh"
. "$(dirname "$0")/lib/admin_screen.sh"
records="$drive/KELVOR/MSTRPRG1.LOG"
cp "$records" "$work/records.want"
cp "$drive/KELVOR/MSTRPRG.NDX" "$work/index.want"
admin_open
keys m
wait_for 'Kelvor Administration - Menu, first level' || fail "M did not open the menu"
wait_bar '1  Date and time             level 0  C:\DEMO\DATE.BAT' || fail "the bar is not on entry 1: [$(bar_text)]"
keys Down Down Enter
wait_for 'Open' || fail "Enter on the sub-menu offered no actions"
keys o
wait_for 'Kelvor Administration - Menu, Files and disks' || fail "the sub-menu's screen is not named by its title"
keys Down Enter
wait_for 'Edit' || fail "Enter on the entry offered no actions"
keys e
wait_for 'Title' || fail "Edit asked no title"
wait_field 'List with options' || fail "the title is not in the box: [$(field_text)]"
keys Left Left Left Left Left Left Left
typed 'all '
wait_field 'List with all options' || fail "the word did not go into the middle: [$(field_text)]"
keys Enter
wait_for 'Directory, like C:' || fail "no directory asked"
wait_field 'C:\DEMO\' || fail "the directory is not in the box: [$(field_text)]"
keys Home Right DC
wait_field 'C\DEMO\' || fail "Delete did not take the colon: [$(field_text)]"
keys Enter
wait_for 'Program file, like EDIT.COM' || fail "no program asked"
wait_field 'LS.BAT' || fail "[$(field_text)]"
keys Enter
wait_for 'Parameters' || fail "no parameters asked"
wait_field '-la' || fail "[$(field_text)]"
keys Enter
wait_for 'Security level (0-9)' || fail "no level asked"
wait_field '3' || fail "[$(field_text)]"
keys Enter
wait_for 'Wait for a key after the program? (Y/N), Enter keeps Y' || fail "the pause's answer is not shown"
keys Enter
wait_for 'Let the user edit the parameters? (Y/N), Enter keeps Y' || fail "the question's answer is not shown"
keys Enter
wait_for 'a directory is a drive, a colon and a path ending in a backslash' || fail "C\\DEMO\\ was not refused"
cmp "$records" "$work/records.want" || fail "the refused entry changed MSTRPRG1.LOG"
keys Space
wait_field 'List with all options' || fail "the title typed did not come back: [$(field_text)]"
keys Enter
wait_field 'C\DEMO\' || fail "the directory typed did not come back: [$(field_text)]"
keys Home Right
typed ':'
wait_field 'C:\DEMO\' || fail "the colon did not go back in: [$(field_text)]"
keys Enter
wait_for 'Program file, like EDIT.COM' || fail "no program asked again"
keys Enter
wait_for 'Parameters' || fail "no parameters asked again"
keys Enter
wait_for 'Security level (0-9)' || fail "no level asked again"
keys Enter
wait_for 'Enter keeps Y' || fail "the pause's answer is not shown again"
keys Enter
wait_for 'Let the user edit the parameters? (Y/N), Enter keeps Y' || fail "the question is not asked again"
keys Enter
wait_bar '2  List with all options     level 3  C:\DEMO\LS.BAT' || fail "the bar left the entry: [$(bar_text)]"
# Key 32 is the second record of the first record file; its title is its first 25 bytes.
printf '%-25s' 'List with all options' | dd of="$work/records.want" bs=1 seek=$((31 * 95)) conv=notrunc status=none
cmp "$records" "$work/records.want" || fail "MSTRPRG1.LOG is not the old one with the new title"

# Moved to 31, which is taken: refused, the 31 offered again, mended to 35.
keys Enter
wait_for 'Move' || fail "no actions"
keys m
wait_for 'Move to the key' || fail "Move asked no key"
typed 31
keys Enter
wait_for 'key 31 is taken' || fail "a move to a taken key was not refused"
keys Space
wait_field '31' || fail "the key typed did not come back: [$(field_text)]"
keys BSpace 5 Enter
wait_for '5  List with all options     level 3' || fail "the entry did not move to 35"
cmp -s "$drive/KELVOR/MSTRPRG.NDX" "$work/index.want" && fail "the index did not change with the move"

keys Escape
wait_for 'Kelvor Administration - Menu, first level' || fail "Esc did not go back a level"
wait_bar '3  Files and disks           level 0  sub-menu >' || fail "the bar is not on the sub-menu left: [$(bar_text)]"
echo "PASS"
exit 0
