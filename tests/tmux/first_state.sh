#!/usr/bin/env bash
# The first state of an installation: a drive fresh from
# `kelvor-admin init --group` has no master password, and Kelvor on it opens
# nothing. It shows how to set the installation up, and whatever key comes
# (F9, F3, F10, Esc) ends it with status 1, without the administration
# program, the administrator menu or a shell. Once root has set a master
# password with kelvor-admin it comes up as usual. A development drive
# (plain `kelvor-admin init`, no group mode) keeps its open first state:
# F9 opens the administration program and then the administrator menu.
# The group is the user's own, so no root is needed.
# usage: first_state.sh PATH-TO-KELVOR (in its build directory)
set -u
. "$(dirname "$0")/lib/kelvor.sh" "$@"
admin="$(dirname "$kelvor")/kelvor-admin"
[ -x "$admin" ] || { echo "SKIP: no kelvor-admin beside $kelvor"; exit 77; }
export LANG=C.UTF-8 TERM=xterm-256color

"$admin" init --group "$(id -gn)" "$drive" >"$work/init.log" 2>&1 ||
  { echo "FAIL: kelvor-admin init --group failed: $(cat "$work/init.log")"; exit 1; }
[ "$(stat -c %a "$drive/KELVOR")" = 2770 ] || { echo "FAIL: C:\\KELVOR is not 2770"; exit 1; }

start_shell

# Kelvor on drive $1; its exit status and stderr go to end-$n= and err-$n.
n=0
start_on() {
  n=$((n + 1))
  tm send-keys -t k "clear; KELVOR_DRIVE_C='$1' '$kelvor' 2>'$work/err-$n'; echo end-$n=\$?" Enter
}

for key in F9 F3 F10 Escape; do
  start_on "$drive"
  wait_for 'Kelvor is not set up yet' || fail "$key: no notice on a fresh installation drive"
  pane | grep -qF 'kelvor-admin config set masterPassword' || fail "$key: the notice lacks the command"
  tm send-keys -t k "$key"
  wait_for "end-$n=1" || fail "$key: kelvor did not end with status 1"
  for opened in 'Exit to MAIN' 'Shell to DOS' 'Logs and totals' 'Kelvor V1.1' 'Type EXIT'; do
    ! pane | grep -qF "$opened" || fail "$key: '$opened' showed on a fresh installation drive"
  done
  grep -qF "not set up yet: drive C ($drive) has no master password" "$work/err-$n" ||
    fail "$key: stderr does not say why: $(cat "$work/err-$n")"
done

# Set up by its administrator, the same drive opens.
printf 'SECRET\n' | "$admin" --drive "$drive" config set masterPassword >/dev/null ||
  fail "kelvor-admin did not set the master password"
start_on "$drive"
wait_for 'Kelvor V1.1' || fail "the set-up installation drive did not come up to its main screen"
tm send-keys -t k F10
wait_for "end-$n=0" || fail "F10 did not end kelvor with status 0 on the set-up drive"

# A development drive: no group mode, no master password, F9 opens.
dev="$work/dev"
"$admin" init "$dev" >"$work/init.log" 2>&1 || fail "kelvor-admin init failed: $(cat "$work/init.log")"
start_on "$dev"
wait_for 'Kelvor V1.1' || fail "the development drive did not come up to its main screen"
tm send-keys -t k F9
wait_for 'Logs and totals' || fail "F9 did not open the administration program on the development drive"
tm send-keys -t k Escape
wait_for 'Shell to DOS' || fail "no administrator menu after the administration program"
tm send-keys -t k E
wait_for 'Please make a selection' || fail "Exit to MAIN did not go back to the main screen"
tm send-keys -t k F10
wait_for "end-$n=0" || fail "F10 did not end kelvor with status 0 on the development drive"
echo "PASS"
exit 0
