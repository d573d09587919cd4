#!/usr/bin/env bash
# With KELVOR_CURSOR=follow, as a screen reader sees the terminal: after each
# move in the menu the terminal's cursor stands, visible, on the first
# character of the highlighted entry, in a sub-menu too and back again.
# usage: cursor_follows.sh PATH-TO-KELVOR
set -u
. "$(dirname "$0")/lib/kelvor.sh" "$@"
make_drive "$drive"
catalogue_entry "$drive/KELVOR" 1 "Tools" "NEXT" "" "" 0 N N
catalogue_entry "$drive/KELVOR" 2 "Games" "NEXT" "" "" 0 N N
catalogue_entry "$drive/KELVOR" 3 "Reports" "NEXT" "" "" 0 N N
catalogue_entry "$drive/KELVOR" 11 "Editor" 'C:\TOOLS\' "ED.EXE" "" 0 N N
catalogue_entry "$drive/KELVOR" 12 "Calendar" 'C:\TOOLS\' "CAL.EXE" "" 0 N N

start_kelvor "KELVOR_CURSOR=follow"
# Polls until the pane's cursor is at ROW COL (1-based) and shows.
wait_cursor() {
  local at
  for _ in $(seq 300); do
    at=$(tm display-message -p -t k '#{cursor_y} #{cursor_x} #{cursor_flag}')
    [ "$at" = "$(($1 - 1)) $(($2 - 1)) 1" ] && return 0
    sleep 0.1
  done
  fail "the cursor is at \"$at\" (0-based row, column, shown), not at $1 $2: $3"
}
wait_for 'Kelvor V1.1' || fail "the main screen did not come up"
wait_cursor 12 17 "the main screen's box"
tm send-keys -t k Space
wait_for 'Reports' || fail "an ordinary key did not open the menu"
wait_cursor 9 11 "the first entry"
tm send-keys -t k Down
wait_cursor 10 11 "one down"
tm send-keys -t k Down
wait_cursor 11 11 "two down"
tm send-keys -t k Up
wait_cursor 10 11 "back up"
tm send-keys -t k Home Enter
wait_for 'Calendar' || fail "the sub-menu did not open"
wait_cursor 13 23 "the sub-menu's first entry"
tm send-keys -t k Down
wait_cursor 14 23 "the sub-menu's second entry"
tm send-keys -t k Escape
wait_cursor 9 11 "the entry that opened the sub-menu"
echo "PASS"
