#!/usr/bin/env bash
# format.sh [--check] [FILE...]: lays out FILEs, by default every C++ file of
# src/, tests/, bench/ and fuzz/, as .clang-format says. With --check it changes
# nothing and exits non-zero when a file would change.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mode=(-i)
if [ "${1:-}" = "--check" ]; then
  mode=(--dry-run --Werror)
  shift
fi
files=("$@")
((${#files[@]})) || mapfile -t files < <(git -C "$root" ls-files --full-name 'src/*.cpp' 'src/*.h' 'tests/*.cpp' \
                                           'tests/*.h' 'bench/*.cpp' 'bench/*.h' 'fuzz/*.cpp' 'fuzz/*.h' | sed "s|^|$root/|")
clang-format --style=file "${mode[@]}" "${files[@]}"
