#!/usr/bin/env bash
# A user outside the installation group chooses no drive: run set-group-ID
# by them, kelvor, kelvor-admin and kelvor-mail take the drives of
# /etc/kelvor/drives alone. A --drive, a KELVOR_DRIVE_<L> or a
# KELVOR_SETTINGS_DIR that names another directory, or an XDG_DATA_HOME where
# the settings name no drive C, ends the program with status 1 and the
# reason on stderr before it has named anything in that directory (strace
# watches every path it hands the kernel), even when that directory is a
# whole drive whose C:\KELVOR has the group and whose master password the
# user knows. The settings' own directories, as Kelvor hands them to its
# companions, still work. Needs root and strace.
# usage: outsider_drives.sh PATH-TO-KELVOR (in its build directory)
set -u
here=$(dirname "$0")
. "$here/lib/outsider.sh"
build=$(dirname "$(realpath "${1:?usage: outsider_drives.sh PATH-TO-KELVOR}")")
command -v strace >/dev/null || { echo "SKIP: outsider_drives.sh needs strace"; exit 77; }
umask 022
. "$here/lib/scratch.sh"
cleanup() {
  outsider_cleanup
  rm -rf "$work"
}
outsider_install "$build"

drive="$work/c"
"$admin" init --group "$group" "$drive" >/dev/null || { echo "FAIL: kelvor-admin init --group failed"; exit 1; }
echo BOSS | "$admin" --drive "$drive" config set masterPassword >/dev/null &&
  echo TPW | "$admin" --drive "$drive" user add Tester >/dev/null || { echo "FAIL: cannot set the drive up"; exit 1; }
# The user's own drive, in every way one the programs would take: its
# C:\KELVOR has the group (however the user came by it), EVE opens it.
own="$work/own"
"$admin" init --group "$group" "$own" >/dev/null &&
  echo EVE | "$admin" --drive "$own" config set masterPassword >/dev/null &&
  echo EPW | "$admin" --drive "$own" user add Planted >/dev/null || { echo "FAIL: cannot make the user's drive"; exit 1; }
mkdir -p "$work/xdg/kelvor" "$work/xdghome/.local/share/kelvor" "$work/own-settings"
ln -s "$own" "$work/xdg/kelvor/drive_c"
ln -s "$own" "$work/xdghome/.local/share/kelvor/drive_c"
printf 'C=%s\n' "$own" >"$work/own-settings/drives"
chown -R "$user" "$own" "$work/xdg" "$work/xdghome" "$work/own-settings"

# run_outsider ENVIRONMENT PROGRAM [ARGUMENT...]: as the user, the master
# password EVE on standard input; the status in $status, stderr in
# $work/err, every call naming a path in $work/trace.
run_outsider() {
  local environment=$1 program=$2
  shift 2
  # shellcheck disable=SC2086  # the environment is words
  echo EVE | strace -f -qq -s 4096 -e trace=%file -o "$work/trace" -u "$user" \
    env -i PATH=/usr/bin:/bin HOME="$work/home" $environment "$prefix/bin/$program" "$@" \
    >"$work/out" 2>"$work/err"
  status=$?
}

# program | environment | arguments | what the refusal names
refused=(
  "kelvor-admin||--drive $own user list|--drive names another directory"
  "kelvor-admin||--drive=$own/ user list|--drive names another directory"
  "kelvor-admin||user list --drive $own|--drive names another directory"
  "kelvor-admin||menu list --drive=$drive --drive $own|--drive names another directory"
  "kelvor-admin|KELVOR_DRIVE_C=$own|user list|KELVOR_DRIVE_C names another directory"
  "kelvor|KELVOR_DRIVE_C=$own||KELVOR_DRIVE_C names another directory"
  "kelvor-mail|KELVOR_DRIVE_C=$own||KELVOR_DRIVE_C names another directory"
  "kelvor|KELVOR_DRIVE_D=$own||KELVOR_DRIVE_D names another directory"
  "kelvor-admin|KELVOR_DRIVE_C=$drive KELVOR_DRIVE_E=$own|user list|KELVOR_DRIVE_E names another directory"
  "kelvor-admin|KELVOR_SETTINGS_DIR=$work/own-settings|user list|KELVOR_SETTINGS_DIR names another directory"
  "kelvor|KELVOR_SETTINGS_DIR=$work/own-settings||KELVOR_SETTINGS_DIR names another directory"
  "kelvor-mail|KELVOR_SETTINGS_DIR=$work/own-settings||KELVOR_SETTINGS_DIR names another directory"
  "no C|kelvor|XDG_DATA_HOME=$work/xdg||names no drive C, and XDG_DATA_HOME chooses none"
  "no C|kelvor-admin|XDG_DATA_HOME=$work/xdg|user list|names no drive C, and XDG_DATA_HOME chooses none"
  "no C|kelvor-mail|XDG_DATA_HOME=$work/xdg||names no drive C, and XDG_DATA_HOME chooses none"
  "no C|kelvor-admin|HOME=$work/xdghome|user list|names no drive C; refused"
)
for c in "${refused[@]}"; do
  if [[ "$c" == "no C|"* ]]; then
    c=${c#no C|}
    printf 'D=%s\n' "$drive" >"$settings/drives"
  else
    printf 'C=%s\n' "$drive" >"$settings/drives"
  fi
  IFS='|' read -r program environment arguments named <<<"$c"
  # shellcheck disable=SC2086  # the arguments are words
  run_outsider "$environment" "$program" $arguments
  what="$program $environment $arguments"
  [ "$status" = 1 ] || { cat "$work/out" "$work/err"; echo "FAIL: $what: status $status, not 1"; exit 1; }
  grep -qF "$program: running set-group-ID for a user outside its group, the drives are those of /etc/kelvor/drives alone: " "$work/err" &&
    grep -qF -- "$named" "$work/err" || { cat "$work/err"; echo "FAIL: $what: the refusal does not name $named"; exit 1; }
  [ ! -s "$work/out" ] || { cat "$work/out"; echo "FAIL: $what: wrote to standard output"; exit 1; }
  # The command line itself names the directory: execve does not count
  # ($work/xdg is the start of $work/xdghome too).
  touched=$(grep -v ' execve(' "$work/trace" | grep -F -e "$own" -e "$work/xdg" -e "$work/own-settings")
  [ -z "$touched" ] || { echo "$touched"; echo "FAIL: $what: looked at the directory it refuses"; exit 1; }
done

# The settings' own drive: named by nobody, or by the names Kelvor hands its
# companions, it opens with the installation's master password (the status
# tells nothing in a sanitizer build, see lib/outsider.sh).
printf 'C=%s\n' "$drive" >"$settings/drives"
for environment in "" "KELVOR_DRIVE_C=$drive" "KELVOR_DRIVE_C=$drive/ KELVOR_SETTINGS_DIR=/etc/kelvor"; do
  echo BOSS | runuser -u "$user" -- env -i PATH=/usr/bin:/bin HOME="$work/home" $environment \
    "$admin" user list >"$work/out" 2>"$work/err"
  grep -q Tester "$work/out" && ! grep -q refused "$work/err" ||
    { cat "$work/out" "$work/err"; echo "FAIL: '$environment': the settings' drive did not open"; exit 1; }
done
echo "PASS"
exit 0
