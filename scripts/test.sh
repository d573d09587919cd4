#!/usr/bin/env bash
# Builds Kelvor twice (plain, and with AddressSanitizer + UndefinedBehaviorSanitizer) and runs every test,
# then gives each fuzz target a short run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build/test" -DCMAKE_BUILD_TYPE=Debug
# The demo's optimised build must compile too (it warns differently).
"$root/scripts/build.sh" "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DKELVOR_TESTS=OFF
"$root/scripts/build.sh" "$root/build/sanitize" -DCMAKE_BUILD_TYPE=Debug -DKELVOR_SANITIZE=ON -DKELVOR_BENCH=OFF
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd "$root/build/test" && ctest --output-on-failure -j "$jobs")
(cd "$root/build/sanitize" && ctest --output-on-failure -j "$jobs")
"$root/scripts/fuzz.sh"
