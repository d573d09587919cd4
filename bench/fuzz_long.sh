#!/usr/bin/env bash
# The long fuzz run, outside the test command's time: RUNS inputs (10^7 by
# default) for every target of fuzz/, through scripts/fuzz.sh. Prints, per
# target, the runs done and the seconds they took; stops at the first crash,
# hang or abort, with the input kept in build/fuzz/artifacts.
# usage: bench/fuzz_long.sh [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
start=$(date +%s)
"$root/scripts/fuzz.sh" "${1:-10000000}"
echo "all targets: no crash, $(($(date +%s) - start)) s in all"
