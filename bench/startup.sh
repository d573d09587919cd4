#!/usr/bin/env bash
# Start-up time: from exec to the first full frame on an 80x25 pty, for
# kelvor's main screen and, as a yardstick, `dialog --menu` started the same way.
# usage: bench/startup.sh PATH-TO-KELVOR [RUNS]
set -u
kelvor=$(realpath "${1:?usage: startup.sh PATH-TO-KELVOR [RUNS]}")
runs=${2:-10}
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$here/../tests/tmux/lib/drive.sh"
. "$here/../tests/tmux/lib/settings.sh"
make_drive "$work/c"
export LANG=C.UTF-8 TERM=xterm-256color HOME="$work"

KELVOR_DRIVE_C="$work/c" python3 "$here/first_frame.py" "$runs" 'Kelvor V1.1' -- "$kelvor" || exit 1
if command -v dialog >/dev/null; then
  python3 "$here/first_frame.py" "$runs" 'Four' -- \
    dialog --menu 'Choose one' 15 40 4 1 One 2 Two 3 Three 4 Four || exit 1
else
  echo "dialog is not installed (Debian package dialog): no yardstick"
fi
