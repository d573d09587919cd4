#!/usr/bin/env bash
# package.sh [DIR]: builds the Debian package kelvor_VERSION_ARCH.deb in DIR
# (default build/package), has lintian check it, and prints the package's
# path (the only line on standard output).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build/package}
# Hardened as Debian builds its packages (lintian checks for it).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
flags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
"$root/scripts/build.sh" "$dir" -DCMAKE_BUILD_TYPE=Release -DKELVOR_TESTS=OFF -DKELVOR_BENCH=OFF \
  -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_SYSCONFDIR=/etc \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >&2
rm -f "$dir"/kelvor_*.deb
(cd "$dir" && cpack -G DEB >&2)
deb=$(echo "$dir"/kelvor_*.deb)
lintian --fail-on error "$deb" >&2
echo "$deb"
