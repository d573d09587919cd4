#!/usr/bin/env bash
# The set-group-ID programs against a racing local user. kelvor-admin and
# kelvor-mail are installed set-group-ID to a group of their own over a
# real drive made by `kelvor-admin init --group`. A user outside the group
# has a drive of their own, its KELVOR given to the group (so that the
# group check lets the programs in and the race is against how they reach
# files), and runs the programs on it (--drive and KELVOR_DRIVE_C)
# thousands of times, while two loops swap its KELVOR directory and its
# USER.LOG for links to the real ones (RENAME_EXCHANGE): nothing of the
# real drive is ever shown, and the real USER.LOG and mail stay byte for
# byte. Needs root (a group and a user are made, and removed
# at the end).
# usage: setgid_race.sh PATH-TO-KELVOR (in its build directory)
set -u
build=$(dirname "$(realpath "${1:?usage: setgid_race.sh PATH-TO-KELVOR}")")
swap="$build/tests/swap-names"
if [ "$(id -u)" != 0 ]; then
  echo "SKIP: setgid_race.sh makes a group and a user: run it as root"
  exit 77
fi
for tool in groupadd useradd userdel groupdel runuser sha256sum; do
  command -v "$tool" >/dev/null || { echo "SKIP: setgid_race.sh needs $tool"; exit 77; }
done
[ -x "$swap" ] || { echo "FAIL: no $swap"; exit 1; }
umask 022
group="kelvorrace$$"
user="kvrace$$"
work=$(mktemp -d)
chmod 755 "$work"
swappers=()
cleanup() {
  for p in "${swappers[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
  userdel "$user" 2>/dev/null
  groupdel "$group" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $1"
  exit 1
}

groupadd "$group" || fail "groupadd $group"
useradd -M -N -d "$work/home" -s /bin/sh "$user" || fail "useradd $user"
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "cmake --install"; }
for p in kelvor kelvor-admin kelvor-mail; do
  chgrp "$group" "$prefix/bin/$p" && chmod 2755 "$prefix/bin/$p" || fail "cannot make $p set-group-ID"
done
admin="$prefix/bin/kelvor-admin"

# The real drive: a master password, a user, a message.
drive="$work/c"
"$admin" init --group "$group" "$drive" >/dev/null || fail "kelvor-admin init --group"
a() { "$admin" --drive "$drive" "$@"; }
a config set securityMode 2 >/dev/null && a config set mailEnabled Y >/dev/null &&
  echo BOSS | a config set masterPassword >/dev/null &&
  echo SECRETPW | a user add --level 9 Realperson >/dev/null || fail "kelvor-admin could not set the real drive up"
mkdir -p "$drive/KELVOR/MAIL"
printf '%-25s%-25s%s%s%-10s' Realperson Realperson 01-02-2024 "09:00:00  " 00000001 >"$drive/KELVOR/MAIL.NDX"
printf '%-25s%-25s%s%s%-10s\r\nRealsubject\r\nRealtext\r\n' Realperson Realperson 01-02-2024 "09:00:00  " 00000001 \
  >"$drive/KELVOR/MAIL/00000001.MSG"
chgrp -R "$group" "$drive/KELVOR" && chmod -R g+rw "$drive/KELVOR"
before=$(cd "$drive/KELVOR" && sha256sum USER.LOG KELVOR.CNF MAIL.NDX MAIL/00000001.MSG)

# The outsider's own drive: a copy of the installation's files they may
# read, their own master password, and twins that link to the real ones.
own="$work/home/own"
mkdir -p "$work/home"
"$admin" init "$own" >/dev/null || fail "kelvor-admin init of the own drive"
"$admin" --drive "$own" config set securityMode 2 >/dev/null && echo OWN | "$admin" --drive "$own" config set masterPassword >/dev/null &&
  echo OWNPW | "$admin" --drive "$own" user add --level 1 Ownperson >/dev/null || fail "the own drive could not be set up"
ln -s "$drive/KELVOR" "$own/KTWIN"
ln -s "$drive/KELVOR/USER.LOG" "$own/UTWIN"
chown -R "$user" "$work/home"
chgrp -R "$group" "$own/KELVOR"
chown -h "$user" "$own/KTWIN" "$own/UTWIN"

as_user() { runuser -u "$user" -- env -i PATH="$PATH" HOME="$work/home" "$@"; }
# The swappers end with the runuser that started them (swap-names asks for
# a signal at its parent's death): killing runuser ends them.
runuser -u "$user" -- "$swap" "$own/KELVOR" "$own/KTWIN" &
swappers+=($!)
runuser -u "$user" -- "$swap" "$own/KELVOR/USER.LOG" "$own/UTWIN" &
swappers+=($!)

out="$work/out.txt"
tries=${SETGID_RACE_TRIES:-600}
for ((i = 0; i < tries; i++)); do
  printf 'OWN\n' | as_user "$admin" --drive "$own" user list >>"$out" 2>&1
  printf 'OWN\n' | as_user KELVOR_DRIVE_C="$own" "$admin" user list >>"$out" 2>&1
  printf 'OWN\nPLANT\n' | as_user "$admin" --drive "$own" user add --level 9 Planted >>"$out" 2>&1
  as_user KELVOR_DRIVE_C="$own" "$prefix/bin/kelvor-mail" </dev/null >>"$out" 2>&1
done
for p in "${swappers[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
swappers=()

grep -qi 'realperson\|realsubject\|realtext' "$out" && fail "the real drive was shown: $(grep -i -m3 'realperson\|realsubject\|realtext' "$out")"
after=$(cd "$drive/KELVOR" && sha256sum USER.LOG KELVOR.CNF MAIL.NDX MAIL/00000001.MSG)
[ "$before" = "$after" ] || fail "the real drive changed: $after"
grep -q Planted "$drive/KELVOR/USER.LOG" && fail "the planted user is on the real drive"
echo "runs that listed the own drive's users: $(grep -c Ownperson "$out")"
echo "what the runs said:"
sort "$out" | uniq -c | sort -rn | head -n 8
echo "PASS ($tries rounds of four runs)"
exit 0
