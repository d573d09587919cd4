#!/usr/bin/env bash
# A menu program that starts a daemon (setsid, forked twice, reading the
# pty) and then kills its watcher with SIGKILL: the launch ends at once and
# takes the program and the daemon with it, with a cgroup for the launch and
# without one. A program that stops its watcher does not keep Kelvor from
# ending on SIGTERM, nor its daemon alive.
# usage: killed_watcher.sh PATH-TO-KELVOR
set -u
. "$(dirname "$0")/lib/kelvor.sh" "$@"
. "$here/lib/pid_files.sh"
make_drive "$drive"
mkdir -p "$drive/TOOLS"
# $1: the name of the daemon's pid file. The daemon keeps the pty as its
# input and reads what is typed there, as one lying in wait for a password.
cat >"$drive/TOOLS/DAEMON.SH" <<'SH'
setsid sh -c 'sh -c "trap \"\" HUP TERM; echo \$\$ >$1; while :; do read -r x || sleep 1; done" >/dev/null 2>&1 &' sh "$1"
while [ ! -s "$1" ]; do sleep 0.1; done
SH
cat >"$drive/TOOLS/ESCAPE.BAT" <<'SH'
#!/bin/sh
sh ./DAEMON.SH daemon.pid
echo $$ >main.pid
echo "daemon started"
kill -9 $PPID
read -r line
SH
cat >"$drive/TOOLS/STOPPER.BAT" <<'SH'
#!/bin/sh
sh ./DAEMON.SH stopped-daemon.pid
echo $$ >stopper.pid
kill -STOP $PPID
echo "watcher stopped"
read -r line
SH
chmod +x "$drive/TOOLS/ESCAPE.BAT" "$drive/TOOLS/STOPPER.BAT"
catalogue_entry "$drive/KELVOR" 1 "Escaper" 'C:\TOOLS\' "ESCAPE.BAT" "" 0 Y N
catalogue_entry "$drive/KELVOR" 2 "Stopper" 'C:\TOOLS\' "STOPPER.BAT" "" 0 N N

# $1: extra settings for Kelvor's environment.
start() {
  stop_server
  rm -f "$drive"/TOOLS/*.pid
  start_kelvor "$1"
  wait_for 'Please make a selection' || fail "the main screen did not come up"
}

for setting in "" KELVOR_LAUNCH_CGROUP=off; do
  start "$setting"
  tm send-keys -t k Space
  wait_for 'Escaper' || fail "no menu ($setting)"
  tm send-keys -t k e
  wait_for 'daemon started' || fail "the program did not run ($setting)"
  wait_for 'Press any key to return to Kelvor' || fail "the launch did not end with its watcher ($setting)"
  gone main.pid daemon.pid || fail "the program or its daemon outlives the launch ($setting)"
  tm send-keys -t k Enter
  wait_for 'Please make a selection' || fail "did not come back ($setting)"
done

start ""
tm send-keys -t k Space
wait_for 'Stopper' || fail "no menu"
tm send-keys -t k s
wait_for 'watcher stopped' || fail "the stopping program did not run"
shell=$(tm display-message -p -t k '#{pane_pid}')
kill -TERM "$shell"
until_true gone stopper.pid stopped-daemon.pid || fail "the program of a stopped watcher outlives Kelvor"
until_true eval '! kill -0 "$shell" 2>/dev/null' || fail "Kelvor did not end on SIGTERM"
echo PASS
