#!/usr/bin/env bash
# Builds Kelvor twice (plain, and with AddressSanitizer + UndefinedBehaviorSanitizer), lints src/ with
# clang-tidy and runs every test, then gives each fuzz target a short run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build/test" -DCMAKE_BUILD_TYPE=Debug
# The demo's optimised build must compile too (it warns differently).
"$root/scripts/build.sh" "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DKELVOR_TESTS=OFF
"$root/scripts/build.sh" "$root/build/sanitize" -DCMAKE_BUILD_TYPE=Debug -DKELVOR_SANITIZE=ON -DKELVOR_BENCH=OFF
# clang-tidy on all of src/ with the plain build's compile commands: any finding fails.
"$root/scripts/tidy.sh" "$root/build/test"
# Every C++ file laid out as .clang-format says (scripts/format.sh lays them out).
"$root/scripts/format.sh" --check
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd "$root/build/test" && ctest --output-on-failure -j "$jobs")
# The idle logoff's real minutes are waited once: the sanitizers see that path
# in the scenario of the same logoff on the simulated clock.
(cd "$root/build/sanitize" && ctest --output-on-failure -j "$jobs" -E '^tmux\.idle_logoff_menu$')
# The Debian package builds, lintian finds no error in it, and it holds the
# programs, the manual pages and the docs.
deb=$("$root/scripts/package.sh" "$root/build/package")
contents=$(dpkg-deb --contents "$deb" | awk '{print $NF}')
want=(./usr/bin/kelvor ./usr/share/man/man1/kelvor.1.gz ./usr/share/man/man8/kelvor-admin.8.gz
      ./usr/share/man/man1/kelvor-calc.1.gz ./usr/share/man/man1/kelvor-mail.1.gz
      ./usr/share/doc/kelvor/README.md ./usr/share/doc/kelvor/install.md ./usr/share/doc/kelvor/copyright
      ./etc/kelvor/drives)
for main in "$root"/src/companions/*/main.cpp; do
  [ -f "$main" ] && want+=("./usr/bin/kelvor-$(basename "$(dirname "$main")")")
done
for f in "${want[@]}"; do
  grep -qxF "$f" <<<"$contents" || { echo "FAIL: $deb lacks $f"; exit 1; }
done
echo "package: $deb"
"$root/scripts/fuzz.sh"
