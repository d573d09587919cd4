#!/usr/bin/env bash
# With KELVOR_SYSLOG set, the real kelvor sends a refused password, a
# program run and the logoff to syslog: the test listens on a socket of its
# own in place of /dev/log (KELVOR_SYSLOG_SOCKET) and checks each line's
# fields, the terminal being the pane's and the remote address that of the
# SSH login, and one session id on all three. The password is on none of them.
# usage: syslog_lines.sh PATH-TO-KELVOR
set -u
. "$(dirname "$0")/lib/kelvor.sh" "$@"
. "$here/lib/listener.sh"
make_drive "$drive"
sed -i '1s/0/2/' "$drive/KELVOR/KELVOR.CNF"  # mode 2: a password login
user_record "$drive/KELVOR" ROSE 3 'Rose "R" Tyler'
mkdir -p "$drive/TOOLS"
printf '#!/bin/sh\necho "report done"\n' >"$drive/TOOLS/REPORT.BAT"
chmod +x "$drive/TOOLS/REPORT.BAT"
catalogue_entry "$drive/KELVOR" 1 "Monthly report" 'C:\TOOLS\' "REPORT.BAT" "" 0 N N

listen "$work/log" "$work/lines"

new_pane k "$(kelvor_command "KELVOR_SYSLOG=local3 KELVOR_SYSLOG_SOCKET='$work/log' SSH_CONNECTION='203.0.113.9 50022 10.0.0.1 22'"); sleep 100"
wait_for 'Enter Password' || fail "no password screen"
# The pane runs a shell, whose child kelvor is.
pid=$(ps -o pid=,comm= --ppid "$(tm display-message -p -t k '#{pane_pid}')" | awk '$2 == "kelvor" { print $1 }')
terminal=$(tm display-message -p -t k '#{pane_tty}')
tm send-keys -t k 'tulip' Enter
wait_for 'Your password is not in the Kelvor database' || fail "the wrong password was not refused"
# The refusal holds the screen for six seconds.
wait_gone 'Your password is not'
wait_for 'Enter Password' || fail "no password screen after the refusal"
tm send-keys -t k 'rose' Enter
wait_for 'Rose' || fail "the user did not get in"
tm send-keys -t k Space
wait_for 'Monthly report' || fail "no menu"
tm send-keys -t k m
wait_kelvor 'Please make a selection' || fail "the main screen did not come back after the run"
tm send-keys -t k F10
wait_for 'Enter Password' || fail "F10 did not log off"
three_lines() { [ "$(wc -l <"$work/lines")" -ge 3 ]; }
until_true three_lines

show_lines() {
  echo "---- lines ----"
  cat "$work/lines"
}
[ "$(wc -l <"$work/lines")" -eq 3 ] || { show_lines; fail "not three syslog lines"; }
grep -qi 'tulip' "$work/lines" && { show_lines; fail "a line holds the refused password"; }
head="[A-Z][a-z][a-z] [ 1-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9] kelvor\\[$pid\\]: "
where="terminal=\"$terminal\" remote=203\\.0\\.113\\.9"
when='start=[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8} end=[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8} hours=[0-9.]+'
user='user="ROSE \\"R\\" TYLER" level=3'
id=$(sed -n '1s/.* session=\([0-9a-f]\{16\}\) .*/\1/p' "$work/lines")
[ -n "$id" ] || { show_lines; fail "the refusal has no session id"; }
patterns=(
  "^<85>${head}event=refused session=$id $where attempts=1 drive=\"$drive\"\$"
  "^<158>${head}event=program session=$id $user $where program=\"C:\\\\\\\\TOOLS\\\\\\\\REPORT\\.BAT\" title=\"Monthly report\" $when exit=0 drive=\"$drive\"\$"
  "^<158>${head}event=session session=$id $user $where $when drive=\"$drive\"\$"
)
for i in 0 1 2; do
  line=$(sed -n "$((i + 1))p" "$work/lines")
  grep -qE -- "${patterns[i]}" <<<"$line" || { show_lines; echo "expected: ${patterns[i]}"; fail "line $((i + 1)) does not read as it should"; }
done
echo "PASS"
