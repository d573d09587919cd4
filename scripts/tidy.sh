#!/usr/bin/env bash
# tidy.sh [BUILD] [FILE...]: runs clang-tidy (.clang-tidy) on FILEs, by default on
# every C++ file of src/ (the companions included), with the compile commands of
# the build in BUILD (default build/test; configured when it has none yet).
# Exits non-zero on any finding. All of src/ takes about a minute and a half on
# 4 cores, so the test command lints all of it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/test}
[ $# -gt 0 ] && shift
if [ ! -f "$build/compile_commands.json" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
fi
files=("$@")
if ((${#files[@]} == 0)); then
  mapfile -t files < <(grep -o '"file": "[^"]*"' "$build/compile_commands.json" |
                         sed 's/^"file": "//; s/"$//' | grep -F "$root/src/" | sort -u)
fi
((${#files[@]})) || { echo "tidy.sh: no file of $root/src/ in $build/compile_commands.json"; exit 1; }
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
# One log per file, shown whole when that file has findings. GCC's own warning
# options in the compile commands are unknown to clang: not a finding.
lint() {
  local log="$2/$(echo "$3" | tr / _).log"
  clang-tidy -p "$1" --quiet --extra-arg=-Wno-unknown-warning-option "$3" >"$log" 2>&1 || echo "$3" >>"$2/failed"
}
export -f lint
printf '%s\n' "${files[@]}" | xargs -P "${KELVOR_JOBS:-$(nproc)}" -I{} bash -c 'lint "$@"' _ "$build" "$logs" {}
if [ -f "$logs/failed" ]; then
  while read -r f; do
    grep -v '^[0-9]* warnings\( and [0-9]* errors\)\? generated\.$' "$logs/$(echo "$f" | tr / _).log"
  done < <(sort "$logs/failed")
  echo "FAIL: clang-tidy finds $(wc -l <"$logs/failed") of ${#files[@]} files at fault"
  exit 1
fi
echo "clang-tidy: ${#files[@]} files, no findings"
