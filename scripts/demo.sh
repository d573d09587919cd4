#!/usr/bin/env bash
# Builds Kelvor and starts it on a ready demo drive C (no login, a title line).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DKELVOR_TESTS=OFF -DKELVOR_BENCH=OFF
drive="$root/build/demo/drive_c"
mkdir -p "$drive/KELVOR"
if [ ! -f "$drive/KELVOR/KELVOR.CNF" ]; then
  printf '%s\r\n' 0 0 "" 15 1 14 1 15 4 0 7 15 3 "" NONE Daily N N N N N "Kelvor Demonstration Installation" "" \
    > "$drive/KELVOR/KELVOR.CNF"
fi
if [ ! -f "$drive/KELVOR/DATES.LOG" ]; then
  printf '%s\r\n' "$(date +%m-%d-%Y)" "$(date +%m-%d-%Y)" > "$drive/KELVOR/DATES.LOG"
fi
export KELVOR_DRIVE_C="$drive"
exec "$root/build/release/kelvor"
