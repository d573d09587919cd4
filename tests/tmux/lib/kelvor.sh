# Sourced first by a tmux test of the real kelvor, with the test's own
# arguments ("$@": the path of kelvor): $kelvor, that program; $here, the
# tests' folder; the scratch directory and tmux server (scratch.sh) with the
# helpers of pane.sh, start.sh, drive.sh, catalogue.sh and user.sh; and
# $drive, where the test's drive C goes ($work/c), not made yet.
kelvor=$(realpath "${1:?usage: $(basename "$0") PATH-TO-KELVOR}")
here=$(dirname "$0")
. "${BASH_SOURCE[0]%/*}/scratch.sh"
. "${BASH_SOURCE[0]%/*}/pane.sh"
. "${BASH_SOURCE[0]%/*}/start.sh"
. "${BASH_SOURCE[0]%/*}/drive.sh"
. "${BASH_SOURCE[0]%/*}/catalogue.sh"
. "${BASH_SOURCE[0]%/*}/user.sh"
drive="$work/c"
