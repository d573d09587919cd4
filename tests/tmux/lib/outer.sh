# Sourced after scratch.sh by the tests that look at a pane through a tmux
# client attached inside a second tmux server ($outer_sock), which is sent
# every cell: tmux's capture-pane leaves erased cells out at the ends of the
# lines. Both servers end with the test. Skips, status 77, without perl,
# which reads the outer panes.
command -v perl >/dev/null || { echo "SKIP: no perl to read the panes"; exit 77; }
outer_sock="$work/outer.sock"
outer() { tmux -S "$outer_sock" -f /dev/null "$@"; }
trap 'outer kill-server 2>/dev/null; cleanup' EXIT
# outer_pane NAME COLS ROWS: a pane of the outer server, session NAME, that
# shows the pane of the test's server of the same name.
outer_pane() {
  outer new-session -d -s "$1" -x "$2" -y "$3" "exec env TERM=tmux-256color tmux -S '$sock' -f /dev/null attach -t '=$1'"
}
