# Sourced by the tmux tests: a tmux server of the test's own on $sock, the
# checks that read its pane "k" (or the pane named last), and the waits. A
# test waits for a state, never for a time: a loaded machine is slow.
tm() { tmux -S "$sock" -f /dev/null "$@"; }
# The session of that name exactly ("=NAME:"): a bare name may match another
# session's window ("kelvor") by its prefix.
pane() {
  local name=${1:-k}
  tm capture-pane -p -t "=${name%:}:"
}
fail() {
  echo "FAIL: $1"
  echo "---- pane ----"
  pane
  exit 1
}
# until_polls N COMMAND...: polls until the command succeeds, N times at
# most, a tenth of a second apart.
until_polls() {
  local n=$1
  shift
  for _ in $(seq "$n"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
# Polls until the command succeeds; about thirty seconds at most.
until_true() { until_polls 300 "$@"; }
pane_shows() { pane "${2:-k}" | grep -qF -- "$1"; }
pane_lacks() { ! pane_shows "$@"; }
# wait_for TEXT [PANE]: until the pane shows the text.
wait_for() { until_true pane_shows "$@"; }
# wait_gone TEXT [PANE]: until the pane shows it no more.
wait_gone() { until_true pane_lacks "$@"; }
# The pane's program has ended and tmux has closed the pane.
session_gone() { ! tm has-session -t "${1:-k}" 2>/dev/null; }
# Kelvor has the keyboard: no program of its runs. Each program runs below a
# watcher, a second process named kelvor on the pane's terminal.
kelvor_alone() {
  local tty
  tty=$(tm display-message -p -t "${1:-k}" '#{pane_tty}') || return 1
  [ "$(ps -t "$tty" -o comm= | grep -cx kelvor)" = 1 ]
}
# wait_kelvor TEXT [PANE]: the pane shows the text and Kelvor has the
# keyboard: the wait before keys meant for Kelvor once one of its programs
# has run, since a key typed while that program may still read its terminal
# is the program's.
wait_kelvor() { wait_for "$@" && until_true kelvor_alone "${2:-k}"; }
# Ends the test's tmux server and waits until it answers no more (its
# socket file stays), so that the next session starts a server of its own
# rather than reaching the one still shutting down.
server_gone() { ! tm list-sessions >/dev/null 2>&1; }
stop_server() {
  tm kill-server 2>/dev/null
  until_true server_gone
}
# back_after_pause [WHAT]: a program run from Kelvor's menu (WHAT, named in
# a failure) has ended: its pause prompt, Enter, and Kelvor's main screen
# again, the keyboard Kelvor's.
back_after_pause() {
  local what=${1:+ after $1}
  wait_kelvor 'Press any key to return to Kelvor' || fail "no pause prompt$what"
  tm send-keys -t k Enter
  wait_kelvor 'Please make a selection' || fail "the main screen did not come back$what"
}
