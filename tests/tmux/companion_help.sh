#!/usr/bin/env bash
# --help and --version of every program, as a script or a package's check
# runs them: no terminal, no drive, no settings; usage or version on
# standard output, nothing on standard error, status 0.
# usage: companion_help.sh PATH-TO-KELVOR
set -u
bin=$(dirname "$(realpath "${1:?usage: companion_help.sh PATH-TO-KELVOR}")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for program in kelvor kelvor-admin kelvor-calc kelvor-mail; do
  for option in --help --version; do
    env -i HOME="$work" KELVOR_SETTINGS_DIR="$work/none" "$bin/$program" "$option" \
      </dev/null >"$work/out" 2>"$work/err"
    status=$?
    case "$option" in
      --help) want="Usage: $program" ;;
      --version) want="$program " ;;
    esac
    [ "$status" = 0 ] && [ ! -s "$work/err" ] && [ "$(head -c ${#want} "$work/out")" = "$want" ] ||
      { cat "$work/out" "$work/err"; echo "FAIL: $program $option: status $status"; exit 1; }
  done
done
echo "PASS"
