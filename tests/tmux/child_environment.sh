#!/usr/bin/env bash
# Kelvor inside tmux (and, as far as its environment tells, inside screen):
# a program from the menu and the F3 shell find no handle on the outer
# multiplexer and none of Kelvor's settings; TERM is the emulator's and
# LINES and COLUMNS tell their real pty. The calculator, a companion, still
# gets its drive, the password step, the settings directory and its pipe.
# usage: child_environment.sh PATH-TO-KELVOR
set -u
. "$(dirname "$0")/lib/kelvor.sh" "$@"
make_drive "$drive"
mkdir -p "$drive/TOOLS"
cat >"$drive/TOOLS/ENV.BAT" <<SH
#!/bin/sh
env > '$work/menu.env'
stty size > '$work/menu.size'
SH
cat >"$drive/KELVOR/CALC.EXE" <<SH
#!/bin/sh
env > '$work/calc.env'
SH
chmod +x "$drive/TOOLS/ENV.BAT" "$drive/KELVOR/CALC.EXE"
catalogue_entry "$drive/KELVOR" 1 "Environment" 'C:\TOOLS\' "ENV.BAT" "" 0 N N

new_pane k "exec $(kelvor_command "KELVOR_PASSWORD_STEP=9 TMUX='$sock,1,0' TMUX_PANE=%0 STY=4242.pts-0.host WINDOW=0 \
   COLORTERM=truecolor LINES=50 COLUMNS=132 PS1='dos> '")"
wait_for 'Kelvor V1.1' || fail "the main screen did not come up"

# has FILE NAME=VALUE / lacks FILE NAME: one variable of a saved environment.
has() { grep -qxF -- "$2" "$work/$1" || fail "$1 lacks $2: $(tr '\n' ' ' <"$work/$1")"; }
lacks() { ! grep -q "^$2=" "$work/$1" || fail "$1 has $(grep "^$2=" "$work/$1")"; }
written() { until_true test -s "$work/$1" || fail "no $1"; }
outside() {
  local f=$1 name
  for name in TMUX TMUX_PANE STY WINDOW COLORTERM; do lacks "$f" "$name"; done
  has "$f" TERM=xterm
  has "$f" "HOME=$work"
}

tm send-keys -t k Space
wait_for 'Environment' || fail "an ordinary key did not open the menu"
tm send-keys -t k Enter
written menu.size
outside menu.env
grep -q '^KELVOR_' "$work/menu.env" && fail "a menu program got $(grep '^KELVOR_' "$work/menu.env")"
has menu.env LINES=25
has menu.env COLUMNS=80
[ "$(cat "$work/menu.size")" = "25 80" ] || fail "the program's pty is $(cat "$work/menu.size")"
wait_kelvor 'Please make a selection' || fail "the main screen did not come back after the program"

# The shell has the bottom row for its reminder: 24 rows.
tm send-keys -t k F3
wait_for 'dos>' || fail "no shell prompt"
tm send-keys -t k "env > '$work/shell.env'; stty size > '$work/shell.size'" Enter
written shell.size
outside shell.env
grep -q '^KELVOR_' "$work/shell.env" && fail "the shell got $(grep '^KELVOR_' "$work/shell.env")"
has shell.env LINES=24
has shell.env COLUMNS=80
[ "$(cat "$work/shell.size")" = "24 80" ] || fail "the shell's pty is $(cat "$work/shell.size")"
tm send-keys -t k 'exit' Enter
wait_kelvor 'F7-SysInfo' || fail "exit did not bring the main screen back"

tm send-keys -t k F5
written calc.env
outside calc.env
has calc.env "KELVOR_DRIVE_C=$drive"
has calc.env KELVOR_PASSWORD_STEP=9
has calc.env "KELVOR_SETTINGS_DIR=$settings"
grep -qx 'KELVOR_TAIL_FD=[0-9]*' "$work/calc.env" || fail "the calculator has no pipe"
[ "$(grep -c '^KELVOR_' "$work/calc.env")" = 4 ] || fail "the calculator got $(grep '^KELVOR_' "$work/calc.env")"
has calc.env LINES=25
wait_kelvor 'F7-SysInfo' || fail "the main screen did not come back after the calculator"
tm send-keys -t k F10
echo "PASS"
exit 0
