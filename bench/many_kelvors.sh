#!/usr/bin/env bash
# Many Kelvors on one drive C, each on a pseudo-terminal of its own, driven
# by bench/many_kelvors.py through login, a program and logoff (security mode 2):
#   together  150 start a program that waits, all at the same time: every one runs;
#   killed    100 run a program, 20 of them are killed (SIGKILL) while it runs, the others log
#             off; then 100 new ones run it and log off: exactly 20 "-ERROR- " records, the
#             killed ones';
#   loop      100 go round login, a short program and logoff for SECONDS (180): every session
#             and every run in the logs, each record whole; the processor time per round.
# After each part no launch marker and no swap file is left on the drive. Each part gets a
# drive of its own. Not a test: it needs a few hundred processes and minutes.
# usage: bench/many_kelvors.sh PATH-TO-KELVOR [SECONDS] [PART...]
set -u
kelvor=$(realpath "${1:?usage: many_kelvors.sh PATH-TO-KELVOR [SECONDS] [together|killed|loop ...]}")
seconds=${2:-180}
shift $(($# < 2 ? $# : 2))
parts=("${@:-together killed loop}")
read -ra parts <<<"${parts[*]}"
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$here/../tests/tmux/lib/drive.sh"
. "$here/../tests/tmux/lib/catalogue.sh"
. "$here/../tests/tmux/lib/user.sh"

# drive DIR USERS: mode 2 with users USER001 (password P001) ..., every run
# logged, and the two programs of the menu, each with a pause after it.
drive() {
  make_drive "$1"
  sed -i '1s/^0/2/' "$1/KELVOR/KELVOR.CNF"   # security mode 2: a login, a session record
  sed -i '18s/N/Y/' "$1/KELVOR/KELVOR.CNF"  # logUnhp: every run in UNHP.LOG
  mkdir -p "$1/TOOLS"
  printf '#!/bin/sh\necho RUNNING\nread -r line\n' >"$1/TOOLS/HOLD.BAT"
  printf '#!/bin/sh\necho RUNNING\n' >"$1/TOOLS/QUICK.BAT"
  chmod +x "$1/TOOLS/HOLD.BAT" "$1/TOOLS/QUICK.BAT"
  catalogue_entry "$1/KELVOR" 1 "Holder" 'C:\TOOLS\' "HOLD.BAT" "" 0 Y N
  catalogue_entry "$1/KELVOR" 2 "Quick" 'C:\TOOLS\' "QUICK.BAT" "" 0 Y N
  local i
  for i in $(seq -f '%03g' 1 "$2"); do user_record "$1/KELVOR" "P$i" 5 "USER$i"; done
}

status=0
for part in "${parts[@]}"; do
  case $part in
    together) drive "$work/$part" 150; args=(150) ;;
    killed) drive "$work/$part" 200; args=(100 20) ;;
    loop) drive "$work/$part" 100; args=(100 "$seconds") ;;
    *) echo "no such part: $part"; exit 2 ;;
  esac
  python3 "$here/many_kelvors.py" "$part" "$kelvor" "$work/$part" "${args[@]}" || status=1
done
exit $status
