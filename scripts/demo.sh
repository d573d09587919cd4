#!/usr/bin/env bash
# Builds Kelvor and starts it on a ready demo drive C made by kelvor-admin
# init --demo: logins (security mode 2), users of several levels, a menu of
# programs of this machine.
# demo.sh [-j N]: N compilers at once (default: as many as the machine has cores).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
while [ $# -gt 0 ]; do
  case $1 in
    -j) export KELVOR_JOBS=${2:?demo.sh: -j needs a number}; shift 2 ;;
    -j*) export KELVOR_JOBS=${1#-j}; shift ;;
    *) echo "usage: demo.sh [-j N]" >&2; exit 2 ;;
  esac
done
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DKELVOR_TESTS=OFF -DKELVOR_BENCH=OFF
drive="$root/build/demo/drive_c"
# A drive from before the administration program existed is made anew.
if [ ! -f "$drive/KELVOR/ADMIN.EXE" ]; then
  rm -rf "$drive"
  "$root/build/release/kelvor-admin" init --demo "$drive"
fi
export KELVOR_DRIVE_C="$drive"
status=0
"$root/build/release/kelvor" || status=$?
# Kelvor's own farewell names the DOS way back; here it is this script.
echo "(the demo: ./scripts/demo.sh starts Kelvor again)"
exit "$status"
