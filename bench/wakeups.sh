#!/usr/bin/env bash
# How often a waiting kelvor wakes up (80x25 tmux panes), against a tmux
# server that idles in the same run: the times each went to sleep
# (voluntary_ctxt_switches in /proc/PID/task/*/status) and the processor time
# (the first field of .../schedstat) over a window, in each place a user leaves kelvor waiting. A
# wait wakes only for what is due: the clock's second on the main screen and
# in the menus, the saver's step, nothing but the minute it watches on the
# password screen; the same two with an administrator watching each.
# usage: bench/wakeups.sh PATH-TO-KELVOR [SECONDS-EACH] [saver|nosaver]
# The screen saver comes four to five minutes after the password screen;
# "nosaver" leaves it out and the run is that much shorter.
set -u
kelvor=$(realpath "${1:?usage: wakeups.sh PATH-TO-KELVOR [SECONDS] [saver|nosaver]}")
seconds=${2:-20}
saver=${3:-saver}
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
sock="$work/tmux.sock"
peer_sock="$work/peer.sock"
export LANG=C.UTF-8 TERM=xterm-256color
tm() { tmux -S "$sock" -f /dev/null "$@"; }
peer() { tmux -S "$peer_sock" -f /dev/null "$@"; }
trap 'tm kill-server 2>/dev/null; peer kill-server 2>/dev/null; wait; rm -rf "$work"' EXIT
. "$here/../tests/tmux/lib/drive.sh"
. "$here/../tests/tmux/lib/settings.sh"
. "$here/../tests/tmux/lib/catalogue.sh"
. "$here/../tests/tmux/lib/user.sh"

# Drive C of the open kelvor: a menu whose entry runs a program that waits for a key.
make_drive "$work/c"
mkdir -p "$work/c/TOOLS"
printf '#!/bin/sh\nprintf "Your name? "\nread -r name\necho "Hello, $name."\n' >"$work/c/TOOLS/ASK.BAT"
chmod +x "$work/c/TOOLS/ASK.BAT"
catalogue_entry "$work/c/KELVOR" 1 "Tools" "NEXT" "" "" 0 N N
catalogue_entry "$work/c/KELVOR" 11 "Asker" 'C:\TOOLS\' "ASK.BAT" "" 0 Y N
# Drive C of the guarded one: security mode 2, a password screen.
make_drive "$work/g"
sed -i '1s/^0/2/' "$work/g/KELVOR/KELVOR.CNF"
user_record "$work/g/KELVOR" SECRET 5 "Mary Jones"

start() {  # start SESSION DRIVE
  tm new-session -d -s "$1" -x 80 -y 25 \
    "exec env -i KELVOR_SETTINGS_DIR='$settings' HOME='$work' PATH='$PATH' TERM=xterm-256color LANG=C.UTF-8 KELVOR_DRIVE_C='$2' '$kelvor'"
}
shows() {  # shows SESSION TEXT [TRIES]
  for _ in $(seq "${3:-100}"); do
    tm capture-pane -p -t "$1" | grep -qF -- "$2" && return 0
    sleep 0.1
  done
  echo "kelvor did not show: $2"
  exit 2
}
# sleeps (each ends in a wakeup) and nanoseconds on a processor, over every
# thread of the PIDs; the times run on a processor would also count
# preemptions on a loaded machine
sched() {
  local p v=0 ns=0
  for p in "$@"; do
    v=$((v + $(cat /proc/"$p"/task/*/status 2>/dev/null | awk '/^voluntary_ctxt_switches/ { n += $2 } END { print n + 0 }')))
    ns=$((ns + $(cat /proc/"$p"/task/*/schedstat 2>/dev/null | awk '{ ns += $1 } END { print ns + 0 }')))
  done
  echo "$v $ns"
}

# The peer has a client attached, as a user's tmux has: its status line's clock runs.
peer new-session -d -s idle -x 80 -y 25 "exec sleep 100000"
script -qfc "stty rows 25 cols 80; exec tmux -S '$peer_sock' -f /dev/null attach -t idle" /dev/null </dev/null >/dev/null 2>&1 &
for _ in $(seq 50); do [ "$(peer list-clients 2>/dev/null | wc -l)" -gt 0 ] && break; sleep 0.1; done
peer_pid="$(peer display-message -p -t idle '#{pid}') $(peer list-clients -F '#{client_pid}')"

start g "$work/g"
shows g 'Enter Password'
guarded=$(tm display-message -p -t g '#{pane_pid}')
start k "$work/c"
shows k 'Kelvor V1.1'
open=$(tm display-message -p -t k '#{pane_pid}')

echo "wakeups a second over ${seconds} s windows; peer: an idle tmux server and its client; load: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-26s %9s %9s %7s %6s   %s\n' "where kelvor waits" kelvor tmux ratio goal "processor time: kelvor / tmux"
status=0
measure() {  # measure LABEL PID GOAL
  local k0 p0 k1 p1
  k0=$(sched "$2")
  p0=$(sched $peer_pid)
  sleep "$seconds"  # the measuring window itself
  k1=$(sched "$2")
  p1=$(sched $peer_pid)
  awk -v label="$1" -v goal="$3" -v s="$seconds" -v k0="$k0" -v k1="$k1" -v p0="$p0" -v p1="$p1" 'BEGIN {
    split(k0, a, " "); split(k1, b, " "); split(p0, c, " "); split(p1, d, " ")
    kw = (b[1] - a[1]) / s; pw = (d[1] - c[1]) / s
    kms = (b[2] - a[2]) / 1e6; pms = (d[2] - c[2]) / 1e6
    ratio = pw > 0 ? sprintf("%.1f", kw / pw) : "-"
    printf "%-26s %9.2f %9.2f %7s %6.2f   %.1f ms / %.1f ms%s\n", label ":", kw, pw, ratio, goal, kms, pms,
      kw <= goal ? "" : "  OVER THE GOAL"
    exit kw <= goal ? 0 : 1
  }' || status=1
}

measure "password screen" "$guarded" 0.2
measure "main screen" "$open" 1.1
# An administrator watching (kelvor-admin watch) costs the watched Kelvor
# nothing: the watch reads the file the Kelvor writes anyway on a change.
admin="$(dirname "$kelvor")/kelvor-admin"
if [ -x "$admin" ]; then
  watch() {  # watch SESSION DRIVE
    tm new-session -d -s "$1" -x 80 -y 25 \
      "exec env -i HOME='$work' PATH='$PATH' TERM=xterm-256color LANG=C.UTF-8 KELVOR_DRIVE_C='$2' '$admin' watch 0"
  }
  watch wg "$work/g"
  shows wg 'Enter Password'
  measure "password screen, watched" "$guarded" 0.2
  watch wk "$work/c"
  shows wk 'Kelvor V1.1'
  measure "main screen, watched" "$open" 1.1
  tm kill-session -t wg
  tm kill-session -t wk
fi
tm send-keys -t k Space
shows k 'Tools'
measure "menu" "$open" 1.1
tm send-keys -t k Enter
shows k 'Asker'
tm send-keys -t k a
shows k 'Your name?'
measure "child waiting for a key" "$open" 1.1
tm send-keys -t k Ada Enter
shows k 'Press any key'
tm send-keys -t k Enter
shows k 'Please make a selection'
tm send-keys -t k F3
shows k 'Type EXIT to return to Kelvor'
measure "DOS shell" "$open" 1.1
if [ "$saver" = saver ]; then
  shows g 'KELVOR SCREEN SAVER' 3600
  measure "screen saver" "$guarded" 1.1
fi
exit $status
