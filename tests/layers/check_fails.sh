#!/usr/bin/env bash
# The layer check fails on a copy of the clean fixture tree once one line is
# added to one of its files, and says exactly EXPECTED.
# usage: check_fails.sh CHECK FIXTURE FILE LINE EXPECTED
set -euo pipefail
check=$1 fixture=$2 file=$3 line=$4 expected=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$fixture/." "$work"
mkdir -p "$(dirname "$work/$file")"
printf '%s\n' "$line" >>"$work/$file"
status=0
said=$(python3 "$check" "$work") || status=$?
[ "$status" -eq 1 ] || { echo "FAIL: the check exited $status, not 1"; echo "$said"; exit 1; }
[ "$said" = "$expected" ] || { printf 'FAIL: the check said\n%s\nnot\n%s\n' "$said" "$expected"; exit 1; }
