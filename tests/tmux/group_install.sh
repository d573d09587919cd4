#!/usr/bin/env bash
# The group installation: kelvor, kelvor-admin and kelvor-mail installed
# set-group-ID to a group of their own, drive C made by
# `kelvor-admin init --group`. A user outside the group logs in; a program of
# the menu, run as that user, can neither read USER.LOG, nor append to a log,
# nor list C:\KELVOR, and has not the group; Kelvor itself still writes the
# usage and session records, and F6 and F5 run the mail program and the
# calculator through their links. Before its master password is set the
# drive opens nothing: Kelvor shows its notice and ends with status 1.
# The files are 0660 and the directory 2770; a run under umask 000 leaves
# nothing readable by others; a drive others may write is refused, and so is
# one whose C:\KELVOR is not the group's. The drive is the C= line of the
# test's /etc/kelvor/drives (lib/outsider.sh): the user names none.
# Needs root (a group and a user are made, and removed at the end).
# usage: group_install.sh PATH-TO-KELVOR (in its build directory)
set -u
here=$(dirname "$0")
. "$here/lib/outsider.sh"
build=$(dirname "$(realpath "${1:?usage: group_install.sh PATH-TO-KELVOR}")")
command -v /usr/bin/perl >/dev/null || { echo "SKIP: group_install.sh needs /usr/bin/perl"; exit 77; }
umask 022
export LANG=C.UTF-8 TERM=xterm-256color
. "$here/lib/scratch.sh"
. "$here/lib/pane.sh"
. "$here/lib/start.sh"
cleanup() {
  tm kill-server 2>/dev/null
  outsider_cleanup
  rm -rf "$work"
}
outsider_install "$build"

drive="$work/c"
"$admin" init --group "$group" "$drive" || { echo "FAIL: kelvor-admin init --group failed"; exit 1; }
printf 'C=%s\n' "$drive" >"$settings/drives"
# Fresh from init, without a master password, the drive opens nothing to the
# user: the notice, and F9 ends Kelvor with status 1.
new_pane k "runuser -u '$user' -- env -i PATH='$PATH' TERM=xterm-256color LANG=C.UTF-8 '$prefix/bin/kelvor'; echo kelvor-exit=\$?; sleep 60"
wait_for 'Kelvor is not set up yet' || fail "no notice on the fresh installation drive"
tm send-keys -t k F9
wait_for 'kelvor-exit=1' || fail "F9 did not end kelvor with status 1 on the fresh installation drive"
! pane | grep -qF 'Exit to MAIN' || fail "the administrator menu opened on the fresh installation drive"
stop_server
a() { "$admin" --drive "$drive" "$@"; }
a config set securityMode 2 >/dev/null && a config set mailEnabled Y >/dev/null &&
  a config set organisationTitle "Group Test" >/dev/null &&
  echo BOSS | a config set masterPassword >/dev/null &&
  echo TPW | a user add --level 5 Tester >/dev/null &&
  a menu add 1 Probe --dir 'C:\TOOLS\' --program PROBE.BAT --pause >/dev/null ||
  { echo "FAIL: kelvor-admin could not set the drive up"; exit 1; }

probe="$work/probe"  # the test user's own: the menu program writes here
mkdir -p "$probe" "$drive/TOOLS"
chown "$user" "$probe"
home="$drive/KELVOR"
# Perl, not a shell: a shell gives up a set-group-ID of its own accord and
# would hide a group Kelvor failed to drop.
cat >"$drive/TOOLS/PROBE.BAT" <<PL
#!/usr/bin/perl
open(my \$out, '>', '$probe/out.txt') or die "out: \$!";
print \$out "groups: \$( \$)\\n";
if (open(my \$st, '<', '/proc/self/status')) { while (<\$st>) { print \$out "ids: \$1\\n" if /^Gid:\\s*(.*)/; } }
if (open(my \$u, '<', '$home/USER.LOG')) { print \$out "READ-USER-LOG\\n"; } else { print \$out "USER.LOG: \$!\\n"; }
if (open(my \$l, '>>', '$home/UNHP.LOG')) { print \$l "x"; close \$l; print \$out "WROTE-LOG\\n"; } else { print \$out "UNHP.LOG: \$!\\n"; }
if (opendir(my \$d, '$home')) { print \$out "LISTED-HOME\\n"; } else { print \$out "KELVOR: \$!\\n"; }
close \$out;
print "probe-done\\n";
PL
chmod 755 "$drive/TOOLS/PROBE.BAT"
gid=$(getent group "$group" | cut -d: -f3)

# One session as the test user: log in, run the probe, open and close the
# mail program, log off. $1: the umask the session runs under.
# Each phase gets a tmux server of its own.
phase=0
fresh_server() {
  tm kill-server 2>/dev/null
  phase=$((phase + 1))
  sock="$work/tmux$phase.sock"
}
session() {
  fresh_server
  new_pane k "runuser -u '$user' -- sh -c \"umask $1; exec env -i HOME='$probe' PATH='$PATH' TERM=xterm-256color LANG=C.UTF-8 '$prefix/bin/kelvor'\"; echo kelvor-exit=\$?; sleep 60"
  wait_for 'Enter Password' || fail "the installed kelvor asks for no password (umask $1)"
  tm send-keys -t k tpw Enter
  wait_for '....Tester' || fail "the password TPW opened no session (umask $1)"
  tm send-keys -t k Space
  wait_for 'Probe' || fail "the menu did not open (umask $1)"
  tm send-keys -t k p
  wait_for 'probe-done' || fail "the menu program did not run (umask $1)"
  wait_kelvor 'Press any key to return to Kelvor' || fail "no pause prompt (umask $1)"
  tm send-keys -t k Enter
  wait_kelvor 'Please make a selection' || fail "the main screen did not come back (umask $1)"
  tm send-keys -t k F6
  wait_for 'Kelvor Mail - messages' || fail "F6 did not start the mail program through its link (umask $1)"
  tm send-keys -t k Escape
  wait_kelvor 'Please make a selection' || fail "no main screen after the mail program (umask $1)"
  # The calculator reads no file it needs: without the group it still runs.
  tm send-keys -t k F5
  wait_for 'F1-F4 memory' || fail "F5 did not start the calculator through its link (umask $1)"
  tm send-keys -t k Escape
  wait_kelvor 'Please make a selection' || fail "no main screen after the calculator (umask $1)"
  tm send-keys -t k F10
  wait_for 'Enter Password' || fail "F10 did not log off (umask $1)"
}

session 022
out=$(cat "$probe/out.txt")
for done in READ-USER-LOG WROTE-LOG LISTED-HOME; do
  [[ "$out" != *"$done"* ]] || fail "the menu program could $done: $out"
done
[[ "$out" == *"Permission denied"* ]] || fail "the menu program was not refused: $out"
groups=$(sed -n 's/^groups: //p; s/^ids: //p' "$probe/out.txt")
[[ "$out" == *"ids: "* ]] || fail "the menu program did not say its group IDs: $out"
for g in $groups; do [ "$g" != "$gid" ] || fail "the menu program has the group: $out"; done
grep -qi 'probe' "$home/UNHP.LOG" || fail "no usage record of the program in UNHP.LOG"
grep -qi 'tester' "$home/UNHU.LOG" || fail "no session record in UNHU.LOG"

[ "$(stat -c %a "$home")" = 2770 ] || fail "C:\\KELVOR is $(stat -c %a "$home"), not 2770"
[ "$(stat -c %G "$home")" = "$group" ] || fail "C:\\KELVOR does not belong to the group"
while IFS= read -r f; do
  [ "$(stat -c %a "$f")" = 660 ] || fail "$f is $(stat -c %a "$f"), not 660"
  [ "$(stat -c %G "$f")" = "$group" ] || fail "$f does not belong to the group"
done < <(find "$home" -type f)
for c in ADMIN CALC MAIL; do
  [ -L "$home/$c.EXE" ] || fail "$c.EXE is no link"
done

# Under umask 000 nothing Kelvor makes is for others.
rm -f "$home"/UNHP.LOG "$home"/UNHU.LOG "$probe/out.txt"
touch "$work/stamp"
# Until the clock shows a later time than the stamp's, a file made now would not be newer.
past_stamp() { touch "$work/now" && [ "$work/now" -nt "$work/stamp" ]; }
until_true past_stamp || fail "the clock does not move past the stamp"
session 000
found=$(find "$drive" -newer "$work/stamp" ! -type l \( -perm -o+r -o -perm -o+w \))
[ -z "$found" ] || fail "made readable or writable by others under umask 000: $found"
[ "$(stat -c %a "$home/UNHU.LOG")" = 660 ] || fail "UNHU.LOG is $(stat -c %a "$home/UNHU.LOG") under umask 000"

# A name on a pipe of one's own proves nothing to the mail program.
cat >"$probe/HANDMAIL.SH" <<SH
#!/bin/sh
exec 4<&0
printf Tester | { exec 3<&0 0<&4; KELVOR_TAIL_FD=3 env -u KELVOR_SETTINGS_DIR '$prefix/bin/kelvor-mail' "\$(printf '\\004')"; }
echo mail-exit=\$?
SH
chmod 755 "$probe/HANDMAIL.SH"
fresh_server
new_pane k "runuser -u '$user' -- '$probe/HANDMAIL.SH'; sleep 60"
wait_for 'No password was given' || fail "the mail program believed a name alone"
tm send-keys -t k Enter
wait_for 'mail-exit=1' || fail "the mail program did not end with status 1 after its refusal"

# A drive others may write is refused before the screen is taken.
chmod o+w "$home"
fresh_server
new_pane k "runuser -u '$user' -- env -i PATH='$PATH' TERM=xterm-256color '$prefix/bin/kelvor' 2>'$work/refused.txt'; echo kelvor-exit=\$?; sleep 60"
wait_for 'kelvor-exit=1' || fail "kelvor ran set-group-ID on a directory others may write"
grep -q 'others may write' "$work/refused.txt" || fail "the refusal does not say why: $(cat "$work/refused.txt")"
chmod o-w "$home"

# A C:\KELVOR that is not the group's is refused, even where the settings
# name it: Kelvor would otherwise work with the group's rights on files the
# user wrote.
mkdir -p "$probe/own/KELVOR"
cp "$drive/KELVOR/KELVOR.CNF" "$drive/KELVOR/DATES.LOG" "$probe/own/KELVOR/"
chown -R "$user" "$probe/own"
chgrp -R "$(id -gn "$user")" "$probe/own"
printf 'C=%s\n' "$probe/own" >"$settings/drives"
fresh_server
new_pane k "runuser -u '$user' -- env -i PATH='$PATH' TERM=xterm-256color '$prefix/bin/kelvor' 2>'$work/own.txt'; echo kelvor-exit=\$?; sleep 60"
wait_for 'kelvor-exit=1' || fail "kelvor ran set-group-ID on a drive of the user's own"
grep -q 'does not belong to the installation group' "$work/own.txt" || fail "the refusal does not say why: $(cat "$work/own.txt")"
echo "PASS"
exit 0
