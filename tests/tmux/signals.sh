#!/usr/bin/env bash
# Signals from outside that would end any process end Kelvor as SIGTERM
# does: in mode 2, with Mary logged in, each one ends kelvor with status
# 128+N, the terminal's modes are as before and the alternate screen is
# left, and her session is in UNHU.LOG.
# usage: signals.sh PATH-TO-KELVOR
set -u
. "$(dirname "$0")/lib/kelvor.sh" "$@"
make_drive "$drive"
sed -i '1s/^0/2/' "$drive/KELVOR/KELVOR.CNF"  # security mode 2: a login, a session record
user_record "$drive/KELVOR" SECRET 5 "Mary Jones"
log="$drive/KELVOR/UNHU.LOG"

start_shell "KELVOR_DRIVE_C='$drive'"

records=0
for sig in USR1 USR2 ALRM PIPE VTALRM XCPU XFSZ PROF IO RTMIN+1 TERM; do
  num=$(kill -l "$sig")
  rm -f "$work/pid"
  tm send-keys -t k "clear; stty -g >'$work/before'; sh -c 'echo \$\$ >\"$work/pid\"; exec \"$kelvor\"'; echo \"end-$sig=\$?\"; stty -g >'$work/after'" Enter
  wait_for 'Enter Password' || fail "SIG$sig: no login screen"
  tm send-keys -t k 'secret' Enter
  wait_for 'Mary' || fail "SIG$sig: the login did not open a session"
  kill -s "$sig" "$(cat "$work/pid")"
  wait_for "end-$sig=$((128 + num))" || fail "SIG$sig did not end kelvor with status $((128 + num))"
  until_true test -s "$work/after"
  cmp -s "$work/before" "$work/after" || fail "SIG$sig: the terminal modes differ from before kelvor"
  rm -f "$work/after"
  [ "$(tm display-message -p -t k '#{alternate_on}')" = 0 ] || fail "SIG$sig: still in the alternate screen"
  records=$((records + 1))
  [ "$(stat -c %s "$log" 2>/dev/null || echo 0)" -eq $((records * 50)) ] || fail "SIG$sig: no session record"
  tail -c 50 "$log" | grep -q '^MARY JONES  ' || fail "SIG$sig: the record is not Mary's"
done
echo "PASS"
exit 0
