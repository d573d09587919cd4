#!/usr/bin/env bash
# Guessing at passwords through the set-group-ID companions, as a user outside
# the installation's group. kelvor-admin's commands: three wrong master
# passwords, each logged in DENY.LOG (stars only), sent to syslog (authpriv,
# with the attempts in a row and the user ID, where the installation's
# settings say, whatever the user's environment says) and followed by a pause
# of about 2 s that the user's environment cannot shorten; the fourth, the right
# one, is refused without a check. The count is the user's, not the
# program's: kelvor-mail then refuses the right name and password too. After
# the lock (the counter file removed here in place of the 30 s), three wrong
# hand-overs to kelvor-mail and a fourth right one go the same way. Needs
# root (a group and a user are made, and removed at the end).
# usage: guess_limit.sh PATH-TO-KELVOR (in its build directory)
set -u
here=$(dirname "$0")
. "$here/lib/outsider.sh"
build=$(dirname "$(realpath "${1:?usage: guess_limit.sh PATH-TO-KELVOR}")")
umask 022
export LANG=C.UTF-8 TERM=xterm-256color
. "$here/lib/scratch.sh"
. "$here/lib/pane.sh"
. "$here/lib/start.sh"
. "$here/lib/listener.sh"
cleanup() {
  tm kill-server 2>/dev/null
  outsider_cleanup
  rm -rf "$work"
}
outsider_install "$build"
uid=$(id -u "$user")
mail="$prefix/bin/kelvor-mail"
drive="$work/c"
home="$drive/KELVOR"
"$admin" init --group "$group" "$drive" >/dev/null || { echo "FAIL: kelvor-admin init --group failed"; exit 1; }
a() { "$admin" --drive "$drive" "$@"; }
a config set securityMode 2 >/dev/null && a config set mailEnabled Y >/dev/null &&
  echo BOSS | a config set masterPassword >/dev/null && echo TPW | a user add --level 5 Tester >/dev/null ||
  { echo "FAIL: kelvor-admin could not set the drive up"; exit 1; }
# The installation's settings (at /etc/kelvor in this test's namespace): the
# drive, and syslog to the test's socket.
printf 'C=%s\n' "$drive" >"$settings/drives"
printf 'facility=local3\nsocket=%s\n' "$work/log" >"$settings/syslog"

listen "$work/log" "$work/lines"
lines() { if [ -f "$work/lines" ]; then wc -l <"$work/lines"; else echo 0; fi; }
wait_lines() {
  for _ in $(seq 300); do [ "$(lines)" -ge "$1" ] && return 0; sleep 0.1; done
  return 1
}
show() {
  echo "---- syslog ----"
  cat "$work/lines" 2>/dev/null
  echo "---- DENY.LOG ----"
  cat "$home/DENY.LOG" 2>/dev/null
  echo
}
die() {
  show
  echo "FAIL: $1"
  exit 1
}

# The user's own settings, which a set-group-ID run for an outsider ignores:
# syslog off (or elsewhere), and a pause of 0 ms.
userenv="KELVOR_SYSLOG=off KELVOR_SYSLOG_SOCKET='$work/elsewhere' KELVOR_REFUSAL_PAUSE=0"
guess() {
  printf '%s\n' "$1" | runuser -u "$user" -- sh -c "exec env -i PATH='$PATH' $userenv '$admin' user list" \
    >"$work/out" 2>"$work/err"
}
for n in 1 2 3; do
  started=$EPOCHREALTIME
  guess "wrong$n"
  status=$?
  took=$(python3 -c "print(int(($EPOCHREALTIME - $started) * 1000))")
  [ "$status" = 1 ] || die "wrong master password $n: exit $status: $(cat "$work/err")"
  grep -q 'needs the master password; nothing done' "$work/err" || die "wrong master password $n: $(cat "$work/err")"
  [ -s "$work/out" ] && die "wrong master password $n listed: $(cat "$work/out")"
  [ "$took" -ge 1500 ] || die "wrong master password $n was refused after $took ms, without the pause"
done
guess BOSS
status=$?
[ "$status" = 1 ] || die "the fourth guess, the master password, was let in: exit $status: $(cat "$work/out")"
grep -q 'after three wrong ones none is checked for [0-9]* seconds' "$work/err" ||
  die "the fourth guess was not refused unchecked: $(cat "$work/err")"
[ -s "$work/out" ] && die "the fourth guess listed the users: $(cat "$work/out")"

record='\*{6}  [0-2][0-9]:[0-5][0-9]:[0-5][0-9]  [01][0-9]-[0-3][0-9]-20[0-9]{2}'
grep -Eq "^($record){3}\$" "$home/DENY.LOG" || die "DENY.LOG does not hold the three refusals as stars"
wait_lines 3 || die "not three syslog lines"
head="[A-Z][a-z][a-z] [ 1-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9] kelvor\\[[0-9]+\\]: "
for n in 1 2 3; do
  pri=85
  [ "$n" = 3 ] && pri=84  # authpriv.warning: the third locks
  want="^<$pri>${head}event=refused session=- terminal=\"\" attempts=$n uid=$uid drive=\"$drive\"\$"
  sed -n "${n}p" "$work/lines" | grep -Eq -- "$want" || die "syslog line $n is not: $want"
done
grep -qi wrong "$work/lines" "$home/DENY.LOG" && die "a record holds the password"

# kelvor-mail in a pane, handed a name and password on a pipe as Kelvor hands
# them; after each run the script waits for a line from the test.
cat >"$work/HANDMAIL.SH" <<SH
#!/bin/sh
exec 4<&0
run() {
  printf "\$2" | { exec 3<&0 0<&4; exec env -i PATH='$PATH' TERM=xterm-256color $userenv KELVOR_TAIL_FD=3 '$mail' "\$(printf '\\004')"; }
  echo "mail-\$1=\$?"
  read -r _
}
run 1 'Tester\\000TPW'
run 2 'Tester\\000WRONG'
run 3 'Tester\\000WRONGER'
run 4 'Tester\\000WRONGEST'
run 5 'Tester\\000TPW'
sleep 60
SH
chmod 755 "$work/HANDMAIL.SH"
new_pane k "runuser -u '$user' -- '$work/HANDMAIL.SH'"
terminal=$(tm display-message -p -t k '#{pane_tty}')
wait_for 'Too many wrong passwords: try again in' || fail "kelvor-mail checked a password while the user was locked out"
tm send-keys -t k Enter
wait_for 'mail-1=1' || fail "kelvor-mail did not end with status 1 after its refusal"

rm -f "$home/DENY.CNT"  # as the 30 s would
for n in 2 3 4; do
  tm send-keys -t k Enter
  wait_for 'is not a user of this system with that password' || fail "hand-over $n was not refused"
  tm send-keys -t k Enter
  wait_for "mail-$n=1" || fail "kelvor-mail did not end after refusal $n"
done
tm send-keys -t k Enter
wait_for 'Too many wrong passwords: try again in' || fail "the fourth hand-over, the right one, was checked"
tm send-keys -t k Enter
wait_for "mail-5=1" || fail "kelvor-mail did not end after the unchecked refusal"

grep -Eq "^($record){3}\*{5}   .{20}\*{7} .{20}\*{8}.{20}\$" "$home/DENY.LOG" ||
  die "DENY.LOG does not hold the three refused hand-overs after the commands' three"
wait_lines 6 || die "not six syslog lines"
for n in 1 2 3; do
  pri=85
  [ "$n" = 3 ] && pri=84
  want="^<$pri>${head}event=refused session=- terminal=\"$terminal\" attempts=$n uid=$uid drive=\"$drive\"\$"
  sed -n "$((n + 3))p" "$work/lines" | grep -Eq -- "$want" || die "syslog line $((n + 3)) is not: $want"
done
[ "$(lines)" = 6 ] || die "more than six syslog lines"
echo "PASS"
