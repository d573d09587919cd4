#!/usr/bin/env bash
# build.sh DIR [cmake options...]: configures and builds into DIR.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1
shift
cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
# KELVOR_JOBS: how many compilers run at once (ninja's own choice when unset).
ninja -C "$dir" ${KELVOR_JOBS:+-j "$KELVOR_JOBS"}
