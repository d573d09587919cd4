#!/usr/bin/env bash
# The manual pages: each renders without a warning from groff or man, has the
# sections a reader looks for, and every Kelvor page it refers to exists.
# usage: render.sh PAGE...
set -u
status=0
fail() {
  echo "FAIL: $1"
  status=1
}
sections=("NAME" "SYNOPSIS" "DESCRIPTION" "ENVIRONMENT" "FILES" "EXIT STATUS" "SEE ALSO")
for page in "$@"; do
  name=$(basename "$page")
  out=$(groff -man -ww -z "$page" 2>&1)
  [ -z "$out" ] || fail "$name: groff warns: $out"
  out=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$out" ] || fail "$name: man warns: $out"
  for s in "${sections[@]}"; do
    grep -qxF ".SH $s" "$page" || grep -qxF ".SH \"$s\"" "$page" || fail "$name: no section $s"
  done
  # The page's own section must be the one its file name says.
  th=$(sed -n 's/^\.TH [^ ]* \([0-9]\).*/\1/p' "$page")
  [ "$th" = "${name##*.}" ] || fail "$name: .TH says section $th"
  # References like ".BR kelvor\-admin (8)" name pages that exist beside this one.
  while read -r ref sec; do
    ref=${ref//\\-/-}
    [ -f "$(dirname "$page")/$ref.$sec" ] || fail "$name: refers to $ref($sec), which is no page here"
  done < <(sed -n 's/^\.BR \(kelvor[^ ]*\) (\([0-9]\)).*/\1 \2/p' "$page")
done
[ "$status" -eq 0 ] && echo "PASS"
exit "$status"
