# Sourced by the tmux tests: a tmux server of the test's own on $sock, and
# the checks that read its pane "k".
tm() { tmux -S "$sock" -f /dev/null "$@"; }
pane() { tm capture-pane -p -t k; }
fail() {
  echo "FAIL: $1"
  echo "---- pane ----"
  pane
  exit 1
}
# Polls the pane until it shows the text; about ten seconds at most.
wait_for() {
  for _ in $(seq 300); do
    pane | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  return 1
}
