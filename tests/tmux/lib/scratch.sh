# Sourced first by a tmux test: a scratch directory and a tmux server of its
# own (the socket in it), both gone when the test ends, and a settings
# directory in it (settings.sh).
work=$(mktemp -d)
sock="$work/tmux.sock"
cleanup() {
  tm kill-server 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
. "$(dirname "${BASH_SOURCE[0]}")/settings.sh"
