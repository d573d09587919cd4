#!/usr/bin/env bash
# Kelvor installed into a fresh prefix by `cmake --install` runs from there:
# the programs, manual pages and docs are in their places, --version and
# --help answer without a terminal, and the installed kelvor, started as a
# login shell is (with "-c COMMAND", which it must not run), comes up to its
# main screen in tmux and ends with F10.
# usage: installed.sh PATH-TO-KELVOR (in its build directory)
set -u
build=$(dirname "$(realpath "${1:?usage: installed.sh PATH-TO-KELVOR}")")
export LANG=C.UTF-8 TERM=xterm-256color
here=$(dirname "$0")
. "$here/lib/scratch.sh"
. "$here/lib/drive.sh"
. "$here/lib/pane.sh"
. "$here/lib/start.sh"

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { echo "FAIL: cmake --install failed"; cat "$work/install.log"; exit 1; }

want=(bin/kelvor share/man/man1/kelvor.1.gz share/man/man8/kelvor-admin.8.gz
      share/man/man1/kelvor-calc.1.gz share/man/man1/kelvor-mail.1.gz
      share/doc/kelvor/README.md share/doc/kelvor/install.md share/doc/kelvor/copyright
      etc/kelvor/drives)
# Every companion program this build made is installed with kelvor.
for p in "$build"/kelvor-*; do
  [ -x "$p" ] && [ "$(basename "$p")" != kelvor-scenario ] && want+=("bin/$(basename "$p")")
done
for f in "${want[@]}"; do
  [ -e "$prefix/$f" ] || { echo "FAIL: $f is not installed"; exit 1; }
done
[ ! -e "$prefix/bin/kelvor-scenario" ] || { echo "FAIL: the test runner is installed"; exit 1; }
zcat "$prefix/share/man/man1/kelvor.1.gz" | grep -q '^\.SH NAME' || { echo "FAIL: kelvor.1.gz is no manual page"; exit 1; }

kelvor="$prefix/bin/kelvor"
out=$("$kelvor" --version </dev/null) || { echo "FAIL: --version exits non-zero"; exit 1; }
[[ "$out" =~ ^kelvor\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || { echo "FAIL: --version says '$out'"; exit 1; }
out=$("$kelvor" --help </dev/null) || { echo "FAIL: --help exits non-zero"; exit 1; }
[[ "$out" == "Usage: kelvor"* ]] || { echo "FAIL: --help says '$out'"; exit 1; }

drive="$work/c"
make_drive "$drive"
start_shell "KELVOR_DRIVE_C='$drive'"
tm send-keys -t k "cd '$work' && '$kelvor' -c 'touch ran'; echo kelvor-exit=\$?" Enter
wait_for 'Kelvor V1.1' || fail "the installed kelvor did not come up to its main screen"
pane | grep -qF 'Acme Corporation' || fail "the main screen lacks the drive's title"
tm send-keys -t k F10
wait_for 'kelvor-exit=0' || fail "F10 did not end the installed kelvor with status 0"
[ ! -e "$work/ran" ] || fail "kelvor ran the command it was given with -c"
echo "PASS"
exit 0
