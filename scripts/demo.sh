#!/usr/bin/env bash
# Builds Kelvor and starts it on a ready demo drive C made by kelvor-admin
# init --demo: logins (security mode 2), users of several levels, a menu of
# programs of this machine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DKELVOR_TESTS=OFF -DKELVOR_BENCH=OFF
drive="$root/build/demo/drive_c"
# A drive from before the administration program existed is made anew.
if [ ! -f "$drive/KELVOR/ADMIN.EXE" ]; then
  rm -rf "$drive"
  "$root/build/release/kelvor-admin" init --demo "$drive"
fi
export KELVOR_DRIVE_C="$drive"
exec "$root/build/release/kelvor"
