#!/usr/bin/env bash
# Processor time of a kelvor that waits (80x25 tmux pane), from its own
# utime + stime in /proc/PID/stat over a measuring window, in each place a
# user leaves it waiting: the main screen, the information box, a DOS shell
# with its reserved row, the administrator menu. Each must stay under 1%:
# waiting blocks in poll() between timer ticks.
# usage: bench/idle_cpu.sh PATH-TO-KELVOR [SECONDS-EACH]
set -u
kelvor=$(realpath "${1:?usage: idle_cpu.sh PATH-TO-KELVOR [SECONDS]}")
seconds=${2:-10}
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
sock="$work/tmux.sock"
export LANG=C.UTF-8 TERM=xterm-256color
tm() { tmux -S "$sock" -f /dev/null "$@"; }
trap 'tm kill-server 2>/dev/null; rm -rf "$work"' EXIT
. "$here/../tests/tmux/lib/drive.sh"
. "$here/../tests/tmux/lib/settings.sh"
make_drive "$work/c"

tm new-session -d -s k -x 80 -y 25 \
  "exec env -i KELVOR_SETTINGS_DIR='$settings' HOME='$work' PATH='$PATH' TERM=xterm-256color LANG=C.UTF-8 KELVOR_DRIVE_C='$work/c' '$kelvor'"
pid=$(tm display-message -p -t k '#{pane_pid}')
for _ in $(seq 100); do
  tm capture-pane -p -t k | grep -qF 'Kelvor V1.1' && break
  sleep 0.1
done
tm capture-pane -p -t k | grep -qF 'Kelvor V1.1' || { echo "kelvor did not reach its main screen"; exit 2; }

cpu() { sed 's/.*) //' "/proc/$pid/stat" | awk '{ print $12 + $13 }'; }  # utime stime, after the name
# The scheduler's own count in nanoseconds, where the kernel keeps it: finer than ticks.
ns() { [ -r "/proc/$pid/schedstat" ] && awk '{ print $1 }' "/proc/$pid/schedstat" || echo 0; }
hz=$(getconf CLK_TCK)
status=0
# measure LABEL: the processor time over one window while kelvor waits there.
measure() {
  local before before_ns after after_ns
  before=$(cpu)
  before_ns=$(ns)
  sleep "$seconds"  # the measuring window itself
  after=$(cpu)
  after_ns=$(ns)
  awk -v label="$1" -v t="$((after - before))" -v hz="$hz" -v s="$seconds" -v ns="$((after_ns - before_ns))" 'BEGIN {
    pct = 100 * t / hz / s
    printf "idle CPU, %-20s %d ticks of 1/%d s in %d s = %.2f%%  (limit 1%%)\n", label ":", t, hz, s, pct
    if (ns > 0) printf "          scheduler: %.1f ms on the processor = %.3f%%\n", ns / 1e6, 100 * ns / 1e9 / s
    exit pct < 1 ? 0 : 1
  }' || status=1
}
shows() {
  for _ in $(seq 100); do
    tm capture-pane -p -t k | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  echo "kelvor did not show: $1"
  exit 2
}

measure "main screen"
tm send-keys -t k F7
shows 'Press any key to continue'
measure "information box"
tm send-keys -t k Enter
shows 'Please make a selection'
tm send-keys -t k F3
shows 'Type EXIT to return to Kelvor'
measure "DOS shell"
tm send-keys -t k exit Enter
shows 'Please make a selection'
tm send-keys -t k F9  # no ADMIN.EXE: the error box, then the menu
shows 'Press any key'
tm send-keys -t k Enter
shows 'Return to Admin'
measure "administrator menu"
exit $status
