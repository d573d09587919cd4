#!/usr/bin/env bash
# The journal catalog of the package explains every MESSAGE_ID Kelvor sends
# and no other, and journalctl takes it: it is built into a catalog database
# under a root of the test's own and listed from there. Without journalctl
# only the ids are compared.
# usage: catalog.sh CATALOG SOURCE
set -u
catalog=${1:?usage: catalog.sh CATALOG SOURCE}
source=${2:?usage: catalog.sh CATALOG SOURCE}
fail() { echo "FAIL: $*"; exit 1; }
sent=$(grep -oE '\{"[a-z]+", "[0-9a-f]{32}"\}' "$source" | grep -oE '[0-9a-f]{32}' | sort)
explained=$(sed -n 's/^-- \([0-9a-f]\{32\}\)$/\1/p' "$catalog" | sort)
[ -n "$sent" ] || fail "no MESSAGE_ID found in $source"
[ "$sent" = "$explained" ] || fail "the catalog's ids ($explained) are not those sent ($sent)"
[ "$(sort -u <<<"$sent" | wc -l)" -eq "$(wc -l <<<"$sent")" ] || fail "an id is given to two events"
if ! command -v journalctl >/dev/null; then
  echo "PASS (ids only: no journalctl)"
  exit 0
fi
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/usr/lib/systemd/catalog"
cp "$catalog" "$root/usr/lib/systemd/catalog/kelvor.catalog"
journalctl --root="$root" --update-catalog || fail "journalctl does not take the catalog"
listed=$(journalctl --root="$root" --list-catalog | awk '$2 == "kelvor:" { print $1 }' | sort)
[ "$listed" = "$sent" ] || fail "journalctl lists $listed, not $sent"
echo "PASS"
