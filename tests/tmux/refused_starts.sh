#!/usr/bin/env bash
# Starts that cannot work end at once with status 1 and say why on stderr,
# with the terminal as it was: a terminal that curses does not know or that
# cannot move the cursor, and a drive C without a Kelvor home, where the DOS
# text ("Path not found", "File not found") is followed by the host
# directory or file that is missing and how to make one.
# usage: refused_starts.sh PATH-TO-KELVOR
set -u
. "$(dirname "$0")/lib/kelvor.sh" "$@"

mkdir -p "$work/empty" "$work/nodates"
make_drive "$work/nodates"
rm "$work/nodates/KELVOR/DATES.LOG"
make_drive "$work/home/.local/share/kelvor/drive_c"
rm -r "$work/home/.local/share/kelvor/drive_c/KELVOR"

# No TERM: each case names its own.
new_pane k "env -i KELVOR_SETTINGS_DIR='$settings' HOME='$work' PATH='$PATH' LANG=C.UTF-8 PS1='$ ' sh"
wait_for '$' || fail "no shell prompt"

# name | environment | first line on stderr | what the second line names
cases=(
  "dumb|TERM=dumb KELVOR_DRIVE_C=$work/nodates|kelvor: terminal type 'dumb' cannot move the cursor|"
  "unknown|TERM=no-such-terminal KELVOR_DRIVE_C=$work/nodates|kelvor: unknown terminal type 'no-such-terminal'|"
  "no drive|TERM=xterm KELVOR_DRIVE_C=$work/none|Path not found|drive C is $work/none (KELVOR_DRIVE_C), which is not a directory"
  "no home|TERM=xterm KELVOR_DRIVE_C=$work/empty|Path not found|drive C is $work/empty (KELVOR_DRIVE_C), which has no directory KELVOR"
  "default drive|TERM=xterm HOME=$work/home|Path not found|drive C is $work/home/.local/share/kelvor/drive_c (the default: KELVOR_DRIVE_C is not set), which has no directory KELVOR"
  "no dates|TERM=xterm KELVOR_DRIVE_C=$work/nodates|File not found|$work/nodates/KELVOR/DATES.LOG is missing"
)
n=0
for c in "${cases[@]}"; do
  IFS='|' read -r name environment first second <<<"$c"
  n=$((n + 1))
  rm -f "$work/err" "$work/after"
  tm send-keys -t k "clear; stty -g >'$work/before'; env $environment '$kelvor' 2>'$work/err'; echo end-$n=\$?; stty -g >'$work/after'" Enter
  wait_for "end-$n=1" || fail "$name: kelvor did not end with status 1"
  until_true test -s "$work/after"
  cmp -s "$work/before" "$work/after" || fail "$name: the terminal modes differ from before kelvor"
  [ "$(sed -n 1p "$work/err")" = "$first" ] || { cat "$work/err"; fail "$name: stderr does not start with: $first"; }
  if [ -n "$second" ]; then
    line=$(sed -n 2p "$work/err")
    case "$line" in
      "kelvor: $second"*"kelvor-admin init"*"KELVOR_DRIVE_C"*"scripts/demo.sh"*) ;;
      *) cat "$work/err"; fail "$name: stderr does not name what is missing and how to make it" ;;
    esac
  else
    [ "$(wc -l <"$work/err")" -eq 1 ] || { cat "$work/err"; fail "$name: more than the one line on stderr"; }
  fi
done
echo "PASS"
exit 0
