#!/usr/bin/env bash
# A session left on an open sub-menu on the demo drive (logins, security
# mode 2) is not left open for the next person: once the minute digit has
# gone three past the one of its last key, the menu gives way to the main
# screen, and three minutes later the main screen logs off as it does by
# itself, with the session record of an automatic logoff ("* CLERK"),
# compared byte for byte. The idle time is fixed, not an item of KELVOR.CNF,
# so this test waits for the states for five to six minutes; the minute by
# minute version on the simulated clock is the scenario logoff_from_menu.
# usage: idle_logoff_menu.sh PATH-TO-KELVOR
set -u
kelvor=$(realpath "${1:?usage: idle_logoff_menu.sh PATH-TO-KELVOR}")
admin="$(dirname "$kelvor")/kelvor-admin"
. "$(dirname "$0")/lib/scratch.sh"
. "$(dirname "$0")/lib/pane.sh"
export LANG=C.UTF-8 TERM=xterm-256color
[ -x "$admin" ] || { echo "FAIL: no kelvor-admin beside $kelvor"; exit 1; }
drive="$work/drive_c"
"$admin" init --demo "$drive" >/dev/null || { echo "FAIL: kelvor-admin init --demo failed"; exit 1; }
# until_seconds N COMMAND...: until_true for N seconds: the idle time is minutes.
until_seconds() {
  local n=$1 end
  shift
  end=$(($(date +%s) + n))
  until "$@"; do
    (($(date +%s) < end)) || return 1
    sleep 0.5
  done
}
minute_of() { date -d "@$1" +%H:%M; }
# between HH:MM FROM TO: from FROM to TO, which may be past midnight.
between() {
  if [[ $2 > $3 ]]; then [[ ! $1 < $2 || ! $1 > $3 ]]; else [[ ! $1 < $2 && ! $1 > $3 ]]; fi
}

tm new-session -d -s k -x 80 -y 25 \
  "exec env -i KELVOR_SETTINGS_DIR='$settings' HOME='$work' PATH='$PATH' TERM=xterm-256color LANG=C.UTF-8 KELVOR_DRIVE_C='$drive' '$kelvor'" ||
  { echo "FAIL: tmux did not start"; exit 1; }
wait_for 'Enter Password' || fail "the demo drive asks for no password"
login_before=$(date +%s)
tm send-keys -t k clerk Enter
wait_kelvor '....Clerk' || fail "CLERK opened no session"
login_after=$(date +%s)
tm send-keys -t k Space
wait_for 'Files and disks' || fail "an ordinary key did not open the menu"
last_key=$(date +%s)
tm send-keys -t k f
wait_for 'Free disk space' || fail "the sub-menu did not open"

# Back on the main screen at the start of the third minute on from the last key.
on_main_screen() { pane_lacks 'Free disk space' && pane_shows 'Please make a selection'; }
until_seconds 240 on_main_screen || fail "the open menu did not give way to the main screen"
back=$(date +%s)
earliest=$(((last_key / 60 + 3) * 60))
((back >= earliest)) || fail "the menu gave way at $(minute_of "$back"), before $(minute_of "$earliest")"
pane_shows '....Clerk' || fail "the main screen is not Clerk's"

# Logged off three minutes after the main screen came back, nothing typed.
shown_before=$(date +%s)
until_seconds 240 pane_shows 'Enter Password' || fail "the main screen did not log off"
off=$(date +%s)
((off - back >= 120)) || fail "logged off $((off - back)) s after the main screen came back"
until_true test -s "$drive/KELVOR/UNHU.LOG" || fail "no session record"

# The record: the name with the mark, login and logoff times, hours in
# tenths, the date; each time one of the minutes seen around it.
record=$(cat "$drive/KELVOR/UNHU.LOG")
login=${record:25:5} logoff=${record:30:5}
between "$login" "$(minute_of "$login_before")" "$(minute_of "$login_after")" ||
  fail "the login time $login is not the time of the login"
between "$logoff" "$(minute_of "$shown_before")" "$(minute_of "$off")" ||
  fail "the logoff time $logoff is not between $(minute_of "$shown_before") and $(minute_of "$off")"
hours=$(awk -v s="$login" -v e="$logoff" -v days="$(($(date -d "@$off" +%j) != $(date -d "@$login_before" +%j)))" 'BEGIN {
  split(s, a, ":"); split(e, b, ":")
  d = ((b[1] + 24 * days) * 100 + int(b[2] * 0.167) * 10) - (a[1] * 100 + int(a[2] * 0.167) * 10)
  if (d < 0) d = 0
  h = sprintf("%.7g", d / 100); sub(/^0\./, ".", h); print " " h }')
printf '%-25s%-5s%-5s%-5s%-10s' '* CLERK' "$login" "$logoff" "$hours" "$(date -d "@$off" +%m-%d-%Y)" >"$work/want"
cmp "$drive/KELVOR/UNHU.LOG" "$work/want" || fail "UNHU.LOG is [$record], not [$(cat "$work/want")]"
echo "PASS"
exit 0
