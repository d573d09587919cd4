#!/usr/bin/env bash
# A menu program prints control sequences that crash or hang libvterm 0.1.4
# when it gets them as they are (17 parameters, a repeat of a combining
# mark, strings ended oddly, a question libvterm answers wrongly). Kelvor
# shows what comes after them, writes the program-use records, comes back
# to its menu, ends at F10 and leaves no marker or swap file behind.
# usage: bad_child_output.sh PATH-TO-KELVOR
set -u
. "$(dirname "$0")/lib/kelvor.sh" "$@"
make_drive "$drive"
# The same drive, with the three program-use logs on.
printf '%s\r\n' 0 0 '""' 15 1 14 1 15 4 0 7 15 3 '""' NONE Daily N Y Y Y N 'Acme Corporation' '""' \
  >"$drive/KELVOR/KELVOR.CNF"
mkdir -p "$drive/TOOLS"
cat >"$drive/TOOLS/NOISY.BAT" <<'SH'
#!/bin/sh
printf 'Noisy program starts.\r\n'
printf '\033[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1m'
printf '\033[0m\033[5G\314\201\033[3b'
printf '\033]0;title\033\004\\\033Pab\033\004\\\033P$qbb\033\\'
printf '\033[38:2:1:1:1:1:1:1:1:1:1:1:1:1:1:1:1:1:1:1:1m\033[0m'
printf '\r\nStill here after the sequences.\r\n'
SH
chmod +x "$drive/TOOLS/NOISY.BAT"
catalogue_entry "$drive/KELVOR" 1 "Noisy program" 'C:\TOOLS\' "NOISY.BAT" "" 0 Y N

start_kelvor
wait_for 'Kelvor V1.1' || fail "the main screen did not come up"
tm send-keys -t k Space
wait_for 'Noisy program' || fail "the menu did not open"
tm send-keys -t k Enter
wait_for 'Still here after the sequences.' || fail "kelvor did not show what followed the sequences"
back_after_pause
tm send-keys -t k F10
until_true session_gone || fail "F10 did not end kelvor"
for f in UNHP.LOG PNH.LOG PNHU.LOG; do
  [ -s "$drive/KELVOR/$f" ] || { echo "FAIL: no program-use record in $f"; ls -l "$drive/KELVOR"; exit 1; }
done
grep -q NOISY.BAT "$drive/KELVOR/UNHP.LOG" || { echo "FAIL: UNHP.LOG does not name the program"; exit 1; }
for f in KELVOR.TMP KELVOR.SHL; do
  [ -e "$drive/KELVOR/$f" ] && { echo "FAIL: $f left behind"; exit 1; }
done
echo "PASS"
