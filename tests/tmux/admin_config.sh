#!/usr/bin/env bash
# The configuration screen of the full-screen administration program, as
# an administrator uses it on the demo drive: a word put into the middle of
# the organisation title is saved and the bar stays on that item; a colour
# out of range, typed into the middle of the old value, is refused, and the
# box comes back with what was typed for it to be mended; Enter on a value
# keeps it, the file unchanged to the byte.
# usage: admin_config.sh PATH-TO-KELVOR
set -u
kelvor=$(realpath "${1:?usage: admin_config.sh PATH-TO-KELVOR}")
. "$(dirname "$0")/lib/scratch.sh"
. "$(dirname "$0")/lib/pane.sh"
. "$(dirname "$0")/lib/admin_screen.sh"
cnf="$drive/KELVOR/KELVOR.CNF"
cp "$cnf" "$work/cnf.before"
admin_open
keys c
wait_for 'Kelvor Administration - Configuration' || fail "C did not open the configuration"
wait_bar ' 1 Security mode (0-3)    2' || fail "the bar is not on item 1: [$(bar_text)]"

# Item 22, the title: "Office " put in after "Kelvor ".
keys End Up
wait_bar '22 Organisation title     Kelvor Demonstration Installat' || fail "the bar is not on item 22: [$(bar_text)]"
keys Enter
wait_field 'Kelvor Demonstration Installation' || fail "the title is not in the box: [$(field_text)]"
[ "$(cursor_column)" = 44 ] || fail "the cursor is not after the text (the field begins at column 11) but at column $(cursor_column)"
keys Home Right Right Right Right Right Right Right
typed 'Office '
wait_field 'Kelvor Office Demonstration Installation' || fail "the word did not go into the middle: [$(field_text)]"
keys Enter
wait_bar '22 Organisation title     Kelvor Office Demonstration In' || fail "the bar left item 22: [$(bar_text)]"
sed '22s/.*/"Kelvor Office Demonstration Installation"\r/' "$work/cnf.before" >"$work/cnf.want"
cmp "$cnf" "$work/cnf.want" || fail "KELVOR.CNF is not the old one with the new title"

# Item 6, box foreground 14: a 9 between its digits gives 194, refused.
keys Home Down Down Down Down Down
wait_bar ' 6 Box foreground         14' || fail "the bar is not on item 6: [$(bar_text)]"
keys Enter
wait_field '14' || fail "the colour is not in the box: [$(field_text)]"
keys Left 9
wait_field '194' || fail "the 9 did not go between the digits: [$(field_text)]"
keys Enter
wait_for 'Box foreground must be a number from 0 to 31' || fail "194 was not refused"
cmp -s "$cnf" "$work/cnf.want" || fail "the refused value changed KELVOR.CNF"
keys Space
wait_field '194' || fail "the box did not come back with what was typed: [$(field_text)]"
keys Left BSpace
wait_field '14' || fail "Backspace in the middle did not take the 9: [$(field_text)]"
keys Left DC
typed 2
wait_field '24' || fail "the field is not 24: [$(field_text)]"
keys Enter
wait_bar ' 6 Box foreground         24' || fail "the bar left item 6 or the value is not 24: [$(bar_text)]"
sed '6s/.*/24\r/' "$work/cnf.want" >"$work/cnf.want6"
cmp "$cnf" "$work/cnf.want6" || fail "KELVOR.CNF is not the old one with box foreground 24"

# Enter alone keeps the value; so does Esc. Nothing is written.
keys Enter
wait_field '24' || fail "the box does not show the current value 24: [$(field_text)]"
keys Enter
wait_gone 'Ctrl-U: clear' || fail "Enter did not close the box"
wait_bar ' 6 Box foreground         24' || fail "the bar left item 6 after Enter: [$(bar_text)]"
keys Up Enter
wait_field '1' || fail "item 5 does not show its value: [$(field_text)]"
keys Escape
wait_gone 'Ctrl-U: clear' || fail "Esc did not close the box"
wait_bar ' 5 Main background        1' || fail "the bar left item 5 after Esc: [$(bar_text)]"
cmp "$cnf" "$work/cnf.want6" || fail "Enter or Esc on a value changed KELVOR.CNF"
echo "PASS"
exit 0
