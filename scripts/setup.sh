#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
set -euo pipefail
# clang and libclang-rt-14-dev (clang 14's libFuzzer and sanitizer runtimes,
# only recommended by clang) build the fuzz targets.
packages=(cmake ninja-build g++ pkg-config libncurses-dev libvterm-dev libgtest-dev libgmock-dev
          libbenchmark-dev tmux dialog clang libclang-rt-14-dev)
packages+=(dpkg-dev lintian groff-base man-db)  # the Debian package, its checks, the manual pages
packages+=(clang-tidy clang-format)  # the lint of scripts/tidy.sh, the layout of scripts/format.sh
# python3 listens in place of /dev/log in the syslog test, perl is the group test's menu program,
# strace watches what a refused set-group-ID start looks at, whiptail a yardstick of the
# terminal-bytes benchmark.
packages+=(python3 perl-base passwd strace whiptail)
# rsyslog and fail2ban run the log recipe of docs/install.md in its test.
packages+=(rsyslog fail2ban)
# sshd and its client run the SSH logins of docs/install.md in their test (which starts an sshd of
# its own on a port of its own, whatever the package starts).
packages+=(openssh-server openssh-client)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
