#!/usr/bin/env bash
# How soon `kelvor-admin watch` shows a change of the watched Kelvor's screen:
# a kelvor and a watch of it in two 80x25 tmux panes; each round moves the
# menu's bar in the kelvor and times, from the key, until the watch's pane
# shows the bar moved, polling it every 5 ms. Prints the median and
# the largest of the rounds; the design goal is 0.2 s. Polling and tmux add
# their own few milliseconds: the figure is an upper bound.
# usage: bench/watch_latency.sh PATH-TO-KELVOR [ROUNDS]
set -u
kelvor=$(realpath "${1:?usage: watch_latency.sh PATH-TO-KELVOR [ROUNDS]}")
admin="$(dirname "$kelvor")/kelvor-admin"
rounds=${2:-20}
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
sock="$work/tmux.sock"
export LANG=C.UTF-8 TERM=xterm-256color
tm() { tmux -S "$sock" -f /dev/null "$@"; }
trap 'tm kill-server 2>/dev/null; rm -rf "$work"' EXIT
. "$here/../tests/tmux/lib/drive.sh"
. "$here/../tests/tmux/lib/settings.sh"
. "$here/../tests/tmux/lib/catalogue.sh"
make_drive "$work/c"
catalogue_entry "$work/c/KELVOR" 1 "First" 'C:\' "A.BAT" "" 0 N N
catalogue_entry "$work/c/KELVOR" 2 "Second" 'C:\' "B.BAT" "" 0 N N
env="env -i KELVOR_SETTINGS_DIR='$settings' HOME='$work' PATH='$PATH' TERM=xterm-256color LANG=C.UTF-8 KELVOR_DRIVE_C='$work/c'"
tm new-session -d -s a -x 80 -y 25 "$env '$kelvor'"
until tm capture-pane -p -t "=a:" | grep -qF "Please make a selection"; do sleep 0.05; done
tm send-keys -t '=a:' Space
until tm capture-pane -p -t '=a:' | grep -qF 'Second'; do sleep 0.05; done
tm new-session -d -s w -x 80 -y 25 "$env '$admin' watch 0"
until tm capture-pane -p -t '=w:' | grep -qF 'Second'; do sleep 0.05; done
# The rows of the bar with their colours: the highlighted entry's differ.
cells() { tm capture-pane -e -p -t "=$1:" | sed -n 9,11p; }
times=()
for ((i = 0; i < rounds; i++)); do
  key=Down
  ((i % 2)) && key=Up
  before=$(cells w)
  start=$(date +%s%N)
  tm send-keys -t '=a:' "$key"
  until [ "$(cells w)" != "$before" ]; do sleep 0.005; done
  times+=($((($(date +%s%N) - start) / 1000000)))
done
sorted=$(printf '%s\n' "${times[@]}" | sort -n)
median=$(sed -n "$(((rounds + 1) / 2))p" <<<"$sorted")
largest=$(tail -1 <<<"$sorted")
echo "watch shows a menu move after: median ${median} ms, largest ${largest} ms (${rounds} rounds; goal 200 ms)"
