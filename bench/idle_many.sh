#!/usr/bin/env bash
# Processor time of many idle kelvors at their main screen, all on one drive,
# each in an 80x25 tmux pane, beside as many idle tmux sessions (a shell in
# each) and as many floors (a process that only wakes once a second and
# writes a clock second's 12 bytes to its pane), measured in the same run:
# the sum of the first field of /proc/PID/schedstat (nanoseconds on the
# processor) over a window. Kelvor's figure is per clock second and kelvor,
# the goal 30 us or, where waking and writing alone cost more on the machine,
# 1.25 times the floor; the tmux servers' own time is shown too.
# usage: bench/idle_many.sh PATH-TO-KELVOR [COUNT] [SECONDS]
set -u
kelvor=$(realpath "${1:?usage: idle_many.sh PATH-TO-KELVOR [COUNT] [SECONDS]}")
count=${2:-50}
seconds=${3:-20}
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
sock="$work/kelvors.sock"
peer_sock="$work/peer.sock"
floor_sock="$work/floor.sock"
export LANG=C.UTF-8 TERM=xterm-256color
tm() { tmux -S "$sock" -f /dev/null "$@"; }
peer() { tmux -S "$peer_sock" -f /dev/null "$@"; }
floor() { tmux -S "$floor_sock" -f /dev/null "$@"; }
trap 'tm kill-server 2>/dev/null; peer kill-server 2>/dev/null; floor kill-server 2>/dev/null; rm -rf "$work"' EXIT
command -v perl >/dev/null || { echo "needs perl for the floor"; exit 2; }
# The floor: a poll on the terminal and on a pipe, as kelvor's wait, then the clock's bytes.
cat >"$work/floor.pl" <<'PERL'
pipe(my $r, my $w);
my $bits = '';
vec($bits, 0, 1) = 1;
vec($bits, fileno($r), 1) = 1;
while (1) {
  select(my $ready = $bits, undef, undef, 1);
  syswrite(STDOUT, "\e7\e[2;65H2\e8");
}
PERL
. "$here/../tests/tmux/lib/drive.sh"
make_drive "$work/c"

for i in $(seq "$count"); do
  tm new-session -d -s "k$i" -x 80 -y 25 \
    "exec env -i HOME='$work' PATH='$PATH' TERM=xterm-256color LANG=C.UTF-8 KELVOR_DRIVE_C='$work/c' '$kelvor'"
  peer new-session -d -s "p$i" -x 80 -y 25 "exec env -i HOME='$work' PATH='$PATH' PS1='$ ' sh"
  floor new-session -d -s "f$i" -x 80 -y 25 "exec perl '$work/floor.pl'"
done
for i in $(seq "$count"); do
  for _ in $(seq 100); do
    tm capture-pane -p -t "=k$i:" | grep -qF 'Kelvor V1.1' && break
    sleep 0.1
  done
  tm capture-pane -p -t "=k$i:" | grep -qF 'Kelvor V1.1' || { echo "kelvor $i did not reach its main screen"; exit 2; }
done
sleep 2  # past the first frames

pids=$(tm list-panes -a -F '#{pane_pid}')
server=$(tm display-message -p '#{pid}')
peer_server=$(peer display-message -p '#{pid}')
peer_pids=$(peer list-panes -a -F '#{pane_pid}')
floor_pids=$(floor list-panes -a -F '#{pane_pid}')
ns() { local t=0 p; for p in "$@"; do t=$((t + $(awk '{ print $1 }' "/proc/$p/schedstat"))); done; echo "$t"; }
# shellcheck disable=SC2086
k0=$(ns $pids) s0=$(ns "$server") p0=$(ns "$peer_server") q0=$(ns $peer_pids) f0=$(ns $floor_pids)
sleep "$seconds"  # the measuring window
# shellcheck disable=SC2086
k1=$(ns $pids) s1=$(ns "$server") p1=$(ns "$peer_server") q1=$(ns $peer_pids) f1=$(ns $floor_pids)

awk -v n="$count" -v s="$seconds" -v k=$((k1 - k0)) -v sv=$((s1 - s0)) -v p=$((p1 - p0)) -v q=$((q1 - q0)) -v f=$((f1 - f0)) 'BEGIN {
  per = k / 1000 / s / n
  fl = f / 1000 / s / n
  ok = per <= 30 || per <= 1.25 * fl
  printf "%d idle kelvors, %d s: %.3f%% of a core, %.1f us per clock second each (goal 30 us, or 1.25 x the floor): %s\n",
    n, s, 100 * k / 1e9 / s, per, ok ? "yes" : "NO"
  printf "  their tmux server: %.3f%% of a core\n", 100 * sv / 1e9 / s
  printf "%d floors (wake, write 12 bytes): %.3f%% of a core, %.1f us a second each; kelvor %.2f x the floor\n",
    n, 100 * f / 1e9 / s, fl, per / fl
  printf "%d idle tmux sessions: server %.3f%% of a core, their shells %.3f%%\n", n, 100 * p / 1e9 / s, 100 * q / 1e9 / s
  exit ok ? 0 : 1
}'
