#!/usr/bin/env bash
# screens.sh: makes the pictures of every screen into docs/screens/ (see
# docs/screens.md), building build/test first when needed.
# screens.sh --check BINDIR COMPANION_SCREENS: makes them into a temporary
# directory with the kelvor-scenario of BINDIR and the companion-screens
# program, and fails when they differ from docs/screens/ (the test suite).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
stored="$root/docs/screens"

make_pictures() {  # BINDIR COMPANION_SCREENS OUTDIR
  local bin=$1 companions=$2 out=$3 scn
  for scn in "$root"/tests/screens/*.scn; do
    if ! "$bin/kelvor-scenario" --pictures "$out" "$scn" >/dev/null; then
      echo "screens.sh: $scn failed" >&2
      return 1
    fi
  done
  "$companions" "$out"
}

if [ "${1:-}" = "--check" ]; then
  [ $# -eq 3 ] || { echo "usage: screens.sh --check BINDIR COMPANION_SCREENS" >&2; exit 2; }
  fresh=$(mktemp -d)
  trap 'rm -rf "$fresh"' EXIT
  make_pictures "$2" "$3" "$fresh"
  status=0
  for f in "$fresh"/*.svg; do
    name=$(basename "$f")
    if ! cmp -s "$f" "$stored/$name"; then
      echo "docs/screens/$name is not current" >&2
      status=1
    fi
  done
  for f in "$stored"/*.svg; do
    [ -e "$fresh/$(basename "$f")" ] || { echo "docs/screens/$(basename "$f") shows no screen any more" >&2; status=1; }
  done
  [ $status -eq 0 ] || echo "the pictures of docs/screens differ from the screens: run scripts/screens.sh" >&2
  exit $status
fi

[ $# -eq 0 ] || { echo "usage: screens.sh [--check BINDIR COMPANION_SCREENS]" >&2; exit 2; }
build="$root/build/test"
[ -f "$build/build.ninja" ] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
ninja -C "$build" -j4 kelvor-scenario companion-screens
mkdir -p "$stored"
rm -f "$stored"/*.svg
make_pictures "$build" "$build/tests/companion-screens" "$stored"
ls "$stored"
