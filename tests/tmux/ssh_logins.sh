#!/usr/bin/env bash
# SSH logins as docs/install.md sets them up: a real sshd of the test's own on
# 127.0.0.1 (its own port, host key and configuration, the guide's Match
# block with ForceCommand to the installed set-group-ID kelvor), the real
# client in tmux, a key-based login of a user made by the test.
# - Refusals count per client address on reused and parallel ptys alike: one
#   refusal on connection A, which hangs up; one on B; the third on C, open
#   beside B. The password typed on B's screen, up since before the lock, is
#   not checked, and a new connection E from the same address comes up dark:
#   both show their password screens only once the lock has ended.
# - Another address (127.0.0.2), meanwhile, starts with three attempts.
# - Hanging up on a session writes its session line naming the terminal.
# - `ssh host cmd` and sftp get no shell and no files.
# Needs root (a group and a user are made) and sshd; skipped without them.
# usage: ssh_logins.sh PATH-TO-KELVOR (in its build directory)
set -u
here=$(dirname "$0")
. "$here/lib/outsider.sh"
build=$(dirname "$(realpath "${1:?usage: ssh_logins.sh PATH-TO-KELVOR}")")
for tool in /usr/sbin/sshd ssh ssh-keygen sftp python3; do
  command -v "$tool" >/dev/null || { echo "SKIP: ssh_logins.sh needs $tool"; exit 77; }
done
umask 022
export LANG=C.UTF-8 TERM=xterm-256color
. "$here/lib/scratch.sh"
. "$here/lib/pane.sh"
. "$here/lib/listener.sh"
# A wait for a login through sshd and for the end of a lockout: longer than
# the alarm and the dark together.
until_long() { until_polls 1500 "$@"; }
no_user_processes() { [ -z "$(ps -u "$user" -o pid= 2>/dev/null)" ]; }
sshd_pid=
cleanup() {
  tm kill-server 2>/dev/null
  [ -n "$sshd_pid" ] && kill "$sshd_pid" 2>/dev/null && wait "$sshd_pid" 2>/dev/null
  # The user's sessions end with their clients; whatever of theirs is left
  # would keep userdel from removing the user.
  if ! until_true no_user_processes; then
    for pid in $(ps -u "$user" -o pid= 2>/dev/null); do kill -KILL "$pid" 2>/dev/null; done
  fi
  outsider_cleanup
  rm -rf "$work"
}
outsider_install "$build"
drive="$work/c"
home="$drive/KELVOR"
"$admin" init --group "$group" "$drive" >/dev/null || { echo "FAIL: kelvor-admin init --group failed"; exit 1; }
a() { "$admin" --drive "$drive" "$@"; }
a config set securityMode 2 >/dev/null && echo BOSS | a config set masterPassword >/dev/null &&
  echo TPW | a user add --level 5 Tester >/dev/null ||
  { echo "FAIL: kelvor-admin could not set the drive up"; exit 1; }
printf 'C=%s\n' "$drive" >"$settings/drives"
printf 'facility=local3\nsocket=%s\n' "$work/log" >"$settings/syslog"
mkdir -p "$work/probe" && chown "$user" "$work/probe"
usermod -p '*' "$user"  # no password, but not locked: sshd refuses even a key to a locked account

listen "$work/log" "$work/lines"

# The server: the guide's Match block for the test's user. Kelvor, set-group-ID, reads
# /etc/kelvor alone: in this namespace, the test's settings.
ssh_dir="$work/ssh"
mkdir -m 755 "$ssh_dir"  # the user reads authorized_keys
ssh-keygen -q -t ed25519 -N '' -f "$ssh_dir/host_key" && ssh-keygen -q -t ed25519 -N '' -f "$ssh_dir/id" ||
  { echo "FAIL: ssh-keygen"; exit 1; }
cp "$ssh_dir/id.pub" "$ssh_dir/authorized_keys" && chmod 644 "$ssh_dir/authorized_keys"
# sshd's own directory, as its service would make it; left in place, since
# another sshd may be using it by the time this one ends.
mkdir -p -m 755 /run/sshd
start_sshd() {
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  cat >"$ssh_dir/sshd_config" <<CONF
ListenAddress 127.0.0.1
HostKey $ssh_dir/host_key
PidFile none
AllowUsers $user
AuthorizedKeysFile $ssh_dir/authorized_keys
StrictModes no
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
Subsystem sftp /usr/lib/openssh/sftp-server
Match User $user
    ForceCommand $prefix/bin/kelvor
    PermitTTY yes
    DisableForwarding yes
    PermitTunnel no
    PermitUserRC no
CONF
  : >"$ssh_dir/sshd.log"
  /usr/sbin/sshd -f "$ssh_dir/sshd_config" -D -p "$port" -E "$ssh_dir/sshd.log" &
  sshd_pid=$!
  listening() { grep -q "Server listening on 127.0.0.1 port $port" "$ssh_dir/sshd.log" || ! kill -0 "$sshd_pid" 2>/dev/null; }
  until_long listening
  kill -0 "$sshd_pid" 2>/dev/null && grep -q "Server listening" "$ssh_dir/sshd.log"
}
started=
for _ in 1 2 3; do
  if start_sshd; then started=1; break; fi
  kill "$sshd_pid" 2>/dev/null; wait "$sshd_pid" 2>/dev/null; sshd_pid=
done
[ -n "$started" ] || { cat "$ssh_dir/sshd.log"; echo "SKIP: sshd does not run here"; exit 77; }

client="ssh -F /dev/null -i $ssh_dir/id -p $port -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o BatchMode=yes -o LogLevel=ERROR"
kelvor_ttys() { ps -u "$user" -o tty=,comm= | awk '$2 == "kelvor" { print $1 }' | sort -u; }
show() {
  echo "---- sshd ----"
  tail -20 "$ssh_dir/sshd.log"
  echo "---- syslog ----"
  cat "$work/lines" 2>/dev/null
  echo "---- DENY.CNT ----"
  cat "$home/DENY.CNT" 2>/dev/null
  echo "---- UNHU.LOG ----"
  cat "$home/UNHU.LOG" 2>/dev/null
  echo "---- the user's processes ----"
  ps -u "$user" -o pid=,tty=,stat=,args= 2>/dev/null
}
die() {
  show
  for p in $(tm list-sessions -F '#{session_name}' 2>/dev/null); do
    echo "---- pane $p ----"
    pane "$p:"
  done
  echo "FAIL: $1"
  exit 1
}
# A pane is named by its session, "b:": a bare "b" may be taken for a window
# of another session.
# connect NAME FROM: a connection from the address FROM in pane NAME; its
# pts (e.g. pts/4) in $tty once Kelvor runs on a new one.
connect() {
  local before
  before=$(kelvor_ttys)
  tm new-session -d -s "$1" -x 80 -y 25 "$client -t -b $2 $user@127.0.0.1; echo ssh-exit=\$?; sleep 600" || die "tmux did not start $1"
  new_tty() {
    tty=$(comm -13 <(printf '%s\n' "$before") <(kelvor_ttys) | head -1)
    [ -n "$tty" ]
  }
  until_long new_tty || die "no kelvor on a new terminal for connection $1"
}
# refuse PANE LEFT: a wrong password there, refused with LEFT attempts left,
# until the password screen is back (or the alarm, for 0).
refuse() {
  wait_for 'Enter Password' "$1:" || die "no password screen on $1"
  tm send-keys -t "$1:" 'wrong' Enter
  wait_for "You have $2 more attempts" "$1:" || die "the refusal on $1 did not leave $2 attempts"
  [ "$2" = 0 ] && return
  wait_gone 'Your password is not' "$1:" && wait_for 'Enter Password' "$1:" || die "no password screen after the refusal on $1"
}
# The end of the client's dark period, in seconds since the epoch.
dark_until() {
  local r
  r=$(grep -a "^addr $1 " "$home/DENY.CNT" | head -1)
  date -d "$(cut -c70-73 <<<"$r")-$(cut -c64-65 <<<"$r")-$(cut -c67-68 <<<"$r") $(cut -c75-82 <<<"$r")" +%s
}
# PANE shows its password screen, and only once the lock has ended.
screen_after_lock() {
  until_long pane_shows 'Enter Password' "$1:" || die "$1 did not come back from the lockout"
  local now until
  now=$(date +%s)
  until=$(dark_until 127.0.0.1) || die "no dark mark for 127.0.0.1"
  [ "$now" -ge "$((until - 1))" ] || die "$1 showed its password screen at $now, before the lock's end at $until"
}

connect a 127.0.0.1
tty_a=$tty
refuse a 2
tm kill-session -t a
gone_from() { ! ps -t "$1" -o comm= 2>/dev/null | grep -qx kelvor; }
until_true gone_from "$tty_a" || die "kelvor outlived A's hang-up"
connect b 127.0.0.1
tty_b=$tty
echo "A on $tty_a, B on $tty_b$([ "$tty_a" = "$tty_b" ] && echo ' (reused)')"
refuse b 1
connect c 127.0.0.1
tty_c=$tty
[ "$tty_c" != "$tty_b" ] || die "B and C share $tty_b"
refuse c 0
grep -aq '^addr 127\.0\.0\.1 ' "$home/DENY.CNT" || die "no record of the client in DENY.CNT"
# B's screen has been up since before the lock: the right password is not checked.
tm send-keys -t b: 'TPW' Enter
wait_gone 'Enter Password' b: || die "B's screen did not go dark"
# C hangs up during its alarm; E comes from the same address, D from another.
tm kill-session -t c
connect e 127.0.0.1
connect d 127.0.0.2
echo "C on $tty_c, D on $tty$([ "$tty_c" = "$tty" ] && echo ' (reused)')"
refuse d 2
screen_after_lock e
screen_after_lock b
pane_shows 'Tester' b: && die "B was let in during the lock"
tm send-keys -t b: 'TPW' Enter
wait_for 'Tester' b: || die "B did not get in after the lock"

# The hang-up of a session: its line names B's terminal.
tm kill-session -t b
session_line() { grep -q 'event=session' "$work/lines" 2>/dev/null; }
until_true session_line || die "no session line after B's hang-up"
grep 'event=session' "$work/lines" | grep -qE "user=\"TESTER\" level=5 terminal=\"/dev/$tty_b\" remote=127\\.0\\.0\\.1 " ||
  die "the hang-up's session line does not name /dev/$tty_b"
refused=$(grep 'event=refused' "$work/lines" | grep -oE 'remote=[0-9.]+ attempts=[0-9]' | tr '\n' ' ')
[ "$refused" = "remote=127.0.0.1 attempts=1 remote=127.0.0.1 attempts=2 remote=127.0.0.1 attempts=3 remote=127.0.0.2 attempts=1 " ] ||
  die "the refusals were counted as: $refused"
[ "$(stat -c %s "$home/DENY.LOG")" = $((4 * 28)) ] || die "DENY.LOG does not hold the four refusals"

# No command and no sftp: Kelvor wants a terminal and runs nothing it is handed.
out=$($client "$user@127.0.0.1" 'echo ran-the-''command' 2>&1 </dev/null)
grep -q 'kelvor: needs a terminal' <<<"$out" || die "ssh host cmd: $out"
grep -q 'ran-the-command' <<<"$out" && die "ssh host cmd ran the command"
out=$(echo ls | sftp -b - -F /dev/null -i "$ssh_dir/id" -P "$port" -o StrictHostKeyChecking=no \
  -o UserKnownHostsFile=/dev/null -o BatchMode=yes -o LogLevel=ERROR "$user@127.0.0.1" 2>&1)
status=$?
[ "$status" != 0 ] || die "sftp worked: $out"
grep -q '^sftp> ls' <<<"$out" && die "sftp got to its prompt: $out"
echo "PASS"
