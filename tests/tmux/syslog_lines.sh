#!/usr/bin/env bash
# With KELVOR_SYSLOG set, the real kelvor sends a refused password, a
# program run and the logoff to syslog: the test listens on a socket of its
# own in place of /dev/log (KELVOR_SYSLOG_SOCKET) and checks each line's
# fields, the terminal being the pane's and the remote address that of the
# SSH login, and one session id on all three. The password is on none of them.
# usage: syslog_lines.sh PATH-TO-KELVOR
set -u
kelvor=$(realpath "${1:?usage: syslog_lines.sh PATH-TO-KELVOR}")
here=$(dirname "$0")
command -v python3 >/dev/null || { echo "SKIP: no python3 to listen on the socket"; exit 77; }
. "$here/lib/scratch.sh"
. "$here/lib/drive.sh"
. "$here/lib/catalogue.sh"
. "$here/lib/pane.sh"
. "$here/lib/user.sh"
drive="$work/c"
make_drive "$drive"
sed -i '1s/0/2/' "$drive/KELVOR/KELVOR.CNF"  # mode 2: a password login
user_record "$drive/KELVOR" ROSE 3 'Rose "R" Tyler'
mkdir -p "$drive/TOOLS"
printf '#!/bin/sh\necho "report done"\n' >"$drive/TOOLS/REPORT.BAT"
chmod +x "$drive/TOOLS/REPORT.BAT"
catalogue_entry "$drive/KELVOR" 1 "Monthly report" 'C:\TOOLS\' "REPORT.BAT" "" 0 N N

# The listener: each datagram as one line of $work/lines.
python3 - "$work/log" "$work/lines" <<'PY' &
import socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
s.bind(sys.argv[1])
with open(sys.argv[2], "ab", buffering=0) as out:
    while True:
        out.write(s.recv(65536) + b"\n")
PY
listener=$!
trap 'kill "$listener" 2>/dev/null; cleanup' EXIT
until_true test -S "$work/log" || { echo "FAIL: the listener did not bind its socket"; exit 1; }

tm new-session -d -s k -x 80 -y 25 \
  "env -i KELVOR_SETTINGS_DIR='$settings' HOME='$work' PATH='$PATH' TERM=xterm-256color LANG=C.UTF-8 KELVOR_DRIVE_C='$drive' \
   KELVOR_SYSLOG=local3 KELVOR_SYSLOG_SOCKET='$work/log' SSH_CONNECTION='203.0.113.9 50022 10.0.0.1 22' \
   '$kelvor'; sleep 100" ||
  { echo "FAIL: tmux did not start"; exit 1; }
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
