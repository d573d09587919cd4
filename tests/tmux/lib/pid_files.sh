# Sourced after scratch.sh by the tests whose menu programs, in
# $drive/TOOLS, write their process IDs (and their daemons') to *.pid files
# there: what of them is still alive is killed when the test ends.
trap 'kill_pid_files; cleanup' EXIT
kill_pid_files() {
  local f
  for f in "$drive"/TOOLS/*.pid; do [ -s "$f" ] && kill -9 "$(cat "$f")" 2>/dev/null; done
}
# gone PIDFILE...: none of the processes those files name is alive.
gone() {
  local f
  for f in "$@"; do
    kill -0 "$(cat "$drive/TOOLS/$f")" 2>/dev/null && return 1
  done
  return 0
}
