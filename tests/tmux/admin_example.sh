#!/usr/bin/env bash
# The worked example of docs/admin.md, its lines taken from the guide itself:
# from an empty drive to a menu of three programs of this machine and two
# users, made by kelvor-admin; then each user logs in to the real kelvor and
# runs the three programs. Skipped where less is missing.
# usage: admin_example.sh PATH-TO-KELVOR
set -u
. "$(dirname "$0")/lib/kelvor.sh" "$@"
bin=$(dirname "$kelvor")
guide="$here/../../docs/admin.md"
for program in /bin/date /usr/bin/less /bin/ls; do
  [ -x "$program" ] || { echo "SKIP: no $program"; exit 77; }
done
[ -x "$bin/kelvor-admin" ] || { echo "FAIL: no kelvor-admin beside $kelvor"; exit 1; }

. "$here/lib/guide.sh"
example=$(guide_block "$guide" 'From an empty drive to a menu of three programs')
[ "$(printf '%s\n' "$example" | tail -n 1)" = kelvor ] ||
  { echo "FAIL: the guide's example was not found, or does not end by starting kelvor"; exit 1; }
# All but the last line, which the pane below runs.
printf '%s\n' "$example" | sed '$d' >"$work/example.sh"
env -i KELVOR_SETTINGS_DIR="$settings" HOME="$work" PATH="$bin:$PATH" LANG=C.UTF-8 \
  bash -e "$work/example.sh" >"$work/example.out" 2>&1 ||
  { cat "$work/example.out"; echo "FAIL: the guide's example failed"; exit 1; }
drive="$work/kiosk/drive_c"
[ -d "$drive/KELVOR" ] || { echo "FAIL: the example made no drive at $drive"; exit 1; }
listed=$(guide_block "$guide" '`menu list` then shows')
[ -n "$listed" ] && [ "$listed" = "$(cat "$work/example.out")" ] ||
  { cat "$work/example.out"; echo "FAIL: menu list does not show what the guide says"; exit 1; }
script=$(guide_block "$guide" '/BIN/LESS.BAT`) holds')
[ "$(cat "$drive/BIN/LESS.BAT")" = "${script//\/home\/ann/$work}" ] ||
  { cat "$drive/BIN/LESS.BAT"; echo "FAIL: the pager's script is not what the guide shows"; exit 1; }

# kelvor by its name, as the guide's reader starts it.
new_pane k "$(PATH="$bin:$PATH" clean_env) KELVOR_DRIVE_C='$drive' kelvor"
year=$(date +%Y)
for login in 'desk:Dana Desk' 'chief:Chris Chief'; do
  password=${login%%:*} name=${login#*:}
  wait_for 'Enter Password' || fail "no password box for $name"
  tm send-keys -t k "$password" Enter
  wait_kelvor "....${name%% *}" || fail "$password opened no session for $name"
  wait_for 'Front Desk' || fail "the main screen does not show the organisation's title"

  tm send-keys -t k Space
  wait_for 'List the programs' || fail "$name does not see the three entries"
  tm send-keys -t k d
  wait_for "$year" || fail "the date did not run for $name"
  back_after_pause "the date"

  tm send-keys -t k Space
  wait_for 'Notices' || fail "the menu did not open again"
  tm send-keys -t k n
  wait_for 'Opening hours: 9 to 5' || fail "the pager did not show the notice for $name"
  tm send-keys -t k q
  wait_kelvor 'Please make a selection' || fail "the main screen did not come back after the pager"

  tm send-keys -t k Space
  wait_for 'List the programs' || fail "the menu did not open a third time"
  tm send-keys -t k l
  wait_for 'LESS.BAT' || fail "ls did not list the scripts for $name"
  pane | grep -E '^-rwxr-xr-x .* DATE\.BAT$' >/dev/null || fail "the scripts are not 0755"
  back_after_pause "ls"
  tm send-keys -t k F10
done
wait_for 'Enter Password' || fail "F10 did not log Chris Chief off"
echo "PASS"
