#!/usr/bin/env bash
# A menu program that leaves processes behind (nohup, setsid) takes them
# with it when it ends, and a program of a Kelvor killed with SIGKILL does
# not outlive it either, not even what it started with nohup.
# usage: no_process_left.sh PATH-TO-KELVOR
set -u
. "$(dirname "$0")/lib/kelvor.sh" "$@"
. "$here/lib/pid_files.sh"
make_drive "$drive"
mkdir -p "$drive/TOOLS"
cat >"$drive/TOOLS/LEAVE.BAT" <<'SH'
#!/bin/sh
nohup sh -c 'echo $$ >nohup.pid; exec sleep 1000' </dev/null >/dev/null 2>&1 &
setsid sh -c 'trap "" HUP TERM; echo $$ >setsid.pid; while :; do sleep 1; done' </dev/null >/dev/null 2>&1 &
while [ ! -s nohup.pid ] || [ ! -s setsid.pid ]; do sleep 0.1; done
echo "left two behind"
SH
cat >"$drive/TOOLS/HOLD.BAT" <<'SH'
#!/bin/sh
echo $$ >main.pid
nohup sh -c 'echo $$ >held.pid; exec sleep 1000' </dev/null >/dev/null 2>&1 &
while [ ! -s held.pid ]; do sleep 0.1; done
echo "holding on"
read -r line
SH
chmod +x "$drive/TOOLS/LEAVE.BAT" "$drive/TOOLS/HOLD.BAT"
catalogue_entry "$drive/KELVOR" 1 "Leaver" 'C:\TOOLS\' "LEAVE.BAT" "" 0 Y N
catalogue_entry "$drive/KELVOR" 2 "Holder" 'C:\TOOLS\' "HOLD.BAT" "" 0 N N

start() {
  start_kelvor
  wait_for 'Please make a selection' || fail "the main screen did not come up"
}

start
tm send-keys -t k Space
wait_for 'Leaver' || fail "no menu"
tm send-keys -t k l
wait_for 'left two behind' || fail "the program did not run"
wait_kelvor 'Press any key to return to Kelvor' || fail "no pause prompt"
gone nohup.pid setsid.pid || fail "what the program left behind still runs after it"
tm send-keys -t k Enter
wait_kelvor 'Please make a selection' || fail "did not come back"

tm send-keys -t k Space
wait_for 'Holder' || fail "no menu"
tm send-keys -t k h
wait_for 'holding on' || fail "the second program did not run"
kill -9 "$(tm display-message -p -t k '#{pane_pid}')"
until_true gone main.pid held.pid || fail "the program of a killed Kelvor still runs"
echo PASS
