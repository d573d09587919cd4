#!/usr/bin/env bash
# fuzz.sh [RUNS | SECONDSs]: builds the libFuzzer targets of fuzz/ (clang,
# AddressSanitizer + UndefinedBehaviorSanitizer) into build/fuzz and runs
# each of them: RUNS inputs, or SECONDS seconds ("30s"); by default a short
# run of 20000 inputs per target, and about a minute for all of them at most
# (the test command's share). Each target keeps its
# corpus in build/fuzz/corpus/NAME, starting from fuzz/seeds/NAME when there
# is one; an input that fails is kept in build/fuzz/artifacts. Exits non-zero
# when a target crashes, hangs or aborts.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir="$root/build/fuzz"
targets=()
for f in "$root"/fuzz/*_fuzz.cpp; do
  [ -e "$f" ] && targets+=("$(basename "$f" .cpp)")
done
((${#targets[@]})) || { echo "no fuzz targets"; exit 0; }
share=$((60 / ${#targets[@]}))
((share >= 5)) || share=5
case "${1:-}" in
  "") limit=(-runs=20000 -max_total_time="$share") ;;
  *[0-9]s) limit=(-max_total_time="${1%s}") ;;
  *[0-9]) limit=(-runs="$1") ;;
  *) echo "usage: fuzz.sh [RUNS | SECONDSs]" >&2; exit 2 ;;
esac
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DKELVOR_FUZZ=ON -DKELVOR_TESTS=OFF -DKELVOR_BENCH=OFF >/dev/null
ninja -C "$dir" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" "${targets[@]}"
# The targets that read files write them for every input: on a memory file
# system they run 20-30 times faster than on a disk.
[ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ] && export TMPDIR=/dev/shm
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p "$dir/artifacts"
for t in "${targets[@]}"; do
  name=${t%_fuzz}
  corpus="$dir/corpus/$name"
  mkdir -p "$corpus"
  seeds=()
  [ -d "$root/fuzz/seeds/$name" ] && seeds=("$root/fuzz/seeds/$name")
  log="$dir/$t.log"
  echo "== $t ${limit[*]}"
  # -timeout: one input that takes longer is a hang, and fails the run.
  if ! "$dir/fuzz/$t" "${limit[@]}" -timeout=10 -print_final_stats=1 -artifact_prefix="$dir/artifacts/$t-" \
      "$corpus" "${seeds[@]}" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "FAIL: $t (the input is in $dir/artifacts, the log in $log)"
    exit 1
  fi
  grep -E '^Done [0-9]+ runs|stat::number_of_executed_units|stat::peak_rss_mb' "$log" || true
done
