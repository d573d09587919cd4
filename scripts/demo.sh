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
if [ ! -f "$drive/KELVOR/MSTRPRG.NDX" ]; then
  . "$root/tests/tmux/lib/catalogue.sh"
  mkdir -p "$drive/DEMO"
  printf '#!/bin/sh\nprintf "What is your name? "\nread -r name\necho "Hello, $name."\n' > "$drive/DEMO/GREET.BAT"
  printf '#!/bin/sh\nls -l\n' > "$drive/DEMO/FILES.BAT"
  chmod +x "$drive/DEMO/GREET.BAT" "$drive/DEMO/FILES.BAT"
  catalogue_entry "$drive/KELVOR" 1 "Greeter" 'C:\DEMO\' GREET.BAT "" 0 Y N
  catalogue_entry "$drive/KELVOR" 2 "Demo programs" NEXT "" "" 0 N N
  catalogue_entry "$drive/KELVOR" 21 "List the demo files" 'C:\DEMO\' FILES.BAT "" 0 Y N
  catalogue_entry "$drive/KELVOR" 22 "Greeter with parameters" 'C:\DEMO\' GREET.BAT "" 0 Y Y
fi
export KELVOR_DRIVE_C="$drive"
exec "$root/build/release/kelvor"
