#!/usr/bin/env bash
# The real kelvor on an 80x25 tmux pane, used as a new user would: F3 opens
# a shell with the reminder on the bottom row, `ls` lists the drive's root,
# `exit` brings the main screen back; F7 shows this machine's facts and a
# key closes the box.
# usage: tools_shell_info.sh PATH-TO-KELVOR
set -u
. "$(dirname "$0")/lib/kelvor.sh" "$@"
export LANG=C.UTF-8 TERM=xterm-256color
make_drive "$drive"
touch "$drive/MARKER.TXT"

new_pane k "exec $(kelvor_command "PS1='dos> '")"
wait_for 'Kelvor V1.1' || fail "the main screen did not come up"

tm send-keys -t k F3
wait_for 'Type EXIT to return to Kelvor' || fail "no reminder after F3"
pane | sed -n 25p | grep -qF ' <<< Type EXIT to return to Kelvor. >>>' || fail "the reminder is not on row 25"
wait_for 'dos>' || fail "no shell prompt"
tm send-keys -t k 'ls' Enter
wait_for 'MARKER.TXT' || fail "ls did not list the root of drive C"
tm send-keys -t k 'exit' Enter
wait_for 'Good ' || fail "exit did not bring the main screen back"
wait_kelvor 'F7-SysInfo' || fail "no key line after the shell"

release=$(uname -r)
version="${release%%.*}.$(echo "$release" | cut -d. -f2 | sed 's/[^0-9].*//')"
tm send-keys -t k F7
wait_for 'Kelvor - System Information' || fail "F7 opened no information box"
pane | grep -qF "1) DOS version is $version" || fail "the version line is not this kernel's $version"
pane | grep -qE '3\) RAM size is [0-9]+ k' || fail "no memory line"
pane | grep -qF '7) The current drive is C:\>' || fail "no drive line"
pane | grep -qF 'Meg free and' || fail "no free space line"
tm send-keys -t k Escape
wait_gone 'System Information' || fail "a key did not close the box"
pane | grep -qF 'Please make a selection' || fail "the main screen is not back after the box"
tm send-keys -t k F10
echo "PASS"
exit 0
