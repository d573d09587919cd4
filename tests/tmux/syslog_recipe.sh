#!/usr/bin/env bash
# The rsyslog rule and the fail2ban filter of docs/install.md, taken from the
# guide itself, meet: the real kelvor sends a refusal of an SSH login to a
# real rsyslogd running the guide's rule ahead of the system's own authpriv
# rule (as Debian orders them); the refusal lands in Kelvor's own file and in
# the auth log, and fail2ban-regex with the guide's filter finds the address
# there. Skipped where rsyslogd or fail2ban-regex is missing.
# usage: syslog_recipe.sh PATH-TO-KELVOR
set -u
. "$(dirname "$0")/lib/kelvor.sh" "$@"
guide="$here/../../docs/install.md"
for tool in rsyslogd fail2ban-regex python3; do
  command -v "$tool" >/dev/null || { echo "SKIP: no $tool"; exit 77; }
done

. "$here/lib/guide.sh"
rule=$(guide_block "$guide" 'on the server keeps it in a file of its own')
filter=$(guide_block "$guide" 'bans the addresses that get passwords refused')
[ -n "$rule" ] && [ -n "$filter" ] || { echo "FAIL: the guide's rule or filter was not found"; exit 1; }
printf '%s\n' "$filter" >"$work/filter.conf"

mkdir -p "$work/spool"
{
  echo "global(workDirectory=\"$work/spool\")"
  echo 'module(load="imuxsock" SysSock.Use="off")'
  echo "input(type=\"imuxsock\" Socket=\"$work/log\")"
  printf '%s\n' "${rule//\/var\/log\/kelvor.log/$work/kelvor.log}"
  echo "auth,authpriv.* $work/auth.log"
} >"$work/rsyslog.conf"
rsyslogd -N1 -f "$work/rsyslog.conf" >"$work/check.txt" 2>&1 ||
  { cat "$work/check.txt"; echo "FAIL: rsyslogd refuses the guide's rule"; exit 1; }
rsyslogd -n -f "$work/rsyslog.conf" -i "$work/rsyslog.pid" >"$work/rsyslog.out" 2>&1 &
daemon=$!
trap 'kill "$daemon" 2>/dev/null; cleanup' EXIT
for _ in $(seq 300); do [ -S "$work/log" ] && break; sleep 0.1; done
[ -S "$work/log" ] || { cat "$work/rsyslog.out"; echo "FAIL: rsyslogd did not make its socket"; exit 1; }

make_drive "$drive"
sed -i '1s/0/2/' "$drive/KELVOR/KELVOR.CNF"  # mode 2: a password login
user_record "$drive/KELVOR" ROSE 3 'Rose Tyler'
new_pane k "$(kelvor_command "KELVOR_SYSLOG=local3 KELVOR_SYSLOG_SOCKET='$work/log' SSH_CONNECTION='203.0.113.9 50022 10.0.0.1 22'"); sleep 100"
wait_for 'Enter Password' || fail "no password screen"
tm send-keys -t k 'tulip' Enter
wait_for 'Your password is not in the Kelvor database' || fail "the wrong password was not refused"
for _ in $(seq 300); do grep -q 'event=refused' "$work/auth.log" 2>/dev/null && break; sleep 0.1; done

grep -q 'event=refused' "$work/kelvor.log" 2>/dev/null || fail "the refusal is not in Kelvor's own log file"
grep -q 'event=refused' "$work/auth.log" 2>/dev/null || fail "the refusal did not reach the auth log (a stop too early?)"
fail2ban-regex -v "$work/auth.log" "$work/filter.conf" >"$work/regex.txt" 2>&1 ||
  { cat "$work/regex.txt"; fail "fail2ban-regex failed"; }
grep -Eq '^Lines: 1 lines, 0 ignored, 1 matched, 0 missed' "$work/regex.txt" ||
  { cat "$work/regex.txt"; fail "the guide's filter does not match the refusal in the auth log"; }
grep -q '203\.0\.113\.9' "$work/regex.txt" || { cat "$work/regex.txt"; fail "the filter did not take the address"; }
echo "PASS"
