#!/usr/bin/env bash
# The Debian package's maintainer scripts, run by the real debconf on
# databases of the test's own, with the system commands they call (groupadd,
# dpkg-statoverride, install, add-shell, ...) replaced by stubs and the
# package's directory moved into a scratch one; kelvor-admin is the one of
# the build. Nothing of the machine is changed and no package is installed.
#  - A fresh installation with an answer: the question is asked at priority
#    high, the drive gets the master password (KELVOR.CNF holds it scrambled),
#    it never appears on a command line, and debconf's databases keep nothing
#    of it.
#  - A fresh installation without one: the note that the drive stays closed.
#  - An upgrade of a drive with a master password: nothing asked, nothing changed.
#  - An answer too long for a master password: postinst says it was not
#    taken, and the installation goes on closed.
#  - The purge: the drive and debconf's questions are gone.
# usage: maintainer_scripts.sh PACKAGING-DIR PATH-TO-KELVOR (in its build directory)
set -u
packaging=$(realpath "${1:?usage: maintainer_scripts.sh PACKAGING-DIR PATH-TO-KELVOR}")
admin="$(dirname "$(realpath "${2:?usage: maintainer_scripts.sh PACKAGING-DIR PATH-TO-KELVOR}")")/kelvor-admin"
for tool in perl debconf-set-selections /usr/share/debconf/frontend /usr/share/debconf/confmodule; do
  command -v "$tool" >/dev/null || [ -e "$tool" ] || { echo "SKIP: needs $tool (debconf)"; exit 77; }
done
[ -x "$admin" ] || { echo "SKIP: no kelvor-admin beside kelvor"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $1"
  [ -f "$work/log" ] && { echo "---- log ----"; cat "$work/log"; }
  exit 1
}

# debconf with databases of its own, set up as Debian's /etc/debconf.conf
# sets up the system's (passwords apart, without a backup).
mkdir -p "$work/db" "$work/scripts" "$work/stubs"
cat >"$work/debconf.conf" <<CONF
Config: configdb
Templates: templatedb

Name: config
Driver: File
Mode: 644
Reject-Type: password
Filename: $work/db/config.dat

Name: passwords
Driver: File
Mode: 600
Backup: false
Required: false
Accept-Type: password
Filename: $work/db/passwords.dat

Name: configdb
Driver: Stack
Stack: config, passwords

Name: templatedb
Driver: File
Mode: 644
Filename: $work/db/templates.dat
CONF
export DEBCONF_SYSTEMRC="$work/debconf.conf" DEBIAN_FRONTEND=noninteractive DEBCONF_ADMIN_EMAIL=""
unset DEBIAN_HAS_FRONTEND DEBCONF_REDIR DEBCONF_RECONFIGURE DEBIAN_PRIORITY

# The scripts as dpkg keeps them, with /var/lib/kelvor in the scratch directory.
var="$work/var"
for f in config postinst postrm templates; do
  sed "s|/var/lib/kelvor|$var|g" "$packaging/$f" >"$work/scripts/kelvor.$f"
done
chmod 755 "$work/scripts/kelvor.config" "$work/scripts/kelvor.postinst" "$work/scripts/kelvor.postrm"
grep -q /var/lib "$work/scripts"/kelvor.* && fail "a path to /var/lib is left in the scripts"

# Stubs: each call is logged with its arguments.
calls="$work/calls"
stub() {
  printf '#!/bin/sh\necho "%s $*" >>"%s"\n%s\n' "$1" "$calls" "${2:-exit 0}" >"$work/stubs/$1"
  chmod 755 "$work/stubs/$1"
}
for s in groupadd getent dpkg-statoverride add-shell remove-shell; do stub "$s"; done
stub install 'for last; do :; done; mkdir -p "$last"'
# The group of the package is the user's own here.
stub kelvor-admin "if [ \"\$1\" = init ]; then exec '$admin' init --group \"\$(id -gn)\" \"\$4\"; fi
exec '$admin' \"\$@\""
export PATH="$work/stubs:$PATH"

drive="$var/drive_c"
cnf="$drive/KELVOR/KELVOR.CNF"
maintainer() { "$work/scripts/kelvor.$1" "${@:2}" >>"$work/log" 2>&1 </dev/null; }
preseed() {
  # What dpkg-preconfigure does first (debconf-loadtemplate of debconf-utils).
  perl -MDebconf::Db -MDebconf::Template -e 'Debconf::Db->load; Debconf::Template->load($ARGV[0], "kelvor"); Debconf::Db->save' \
    "$work/scripts/kelvor.templates" >>"$work/log" 2>&1 || fail "the templates did not load"
  echo "kelvor kelvor/master_password password $1" | debconf-set-selections >>"$work/log" 2>&1 ||
    fail "debconf-set-selections failed"
}
master() { "$admin" --drive "$drive" config get masterPassword </dev/null; }

# A fresh installation with an answer.
preseed Secret7
DEBCONF_DEBUG=developer maintainer postinst configure || fail "postinst configure failed"
grep -q 'INPUT high kelvor/master_password$' "$work/log" || fail "the master password was not asked at priority high"
[ "$(master)" = "(set)" ] || fail "the drive has no master password after the installation"
# S E C R E T 7 in capitals, each plus its place times 7.
grep -qF 'ZSXnh~h' "$cnf" || fail "KELVOR.CNF does not hold the master password scrambled: $(cat "$cnf")"
for secret in Secret7 SECRET7; do
  ! grep -rqF "$secret" "$work/db" "$drive" "$calls" || fail "$secret is kept in the clear: $(grep -rlF "$secret" "$work/db" "$drive" "$calls")"
done
grep -q '^kelvor-admin --drive .* config set masterPassword$' "$calls" || fail "kelvor-admin was not asked to set it: $(cat "$calls")"
grep -q '^dpkg-statoverride --list /usr/bin/kelvor$' "$calls" || fail "postinst did not do its other work: $(cat "$calls")"
grep -q '^add-shell /usr/bin/kelvor$' "$calls" || fail "postinst did not add the shell: $(cat "$calls")"
! grep -q 'kelvor/master_password_empty' "$work/log" || fail "the note of an empty answer came with an answer"

# An upgrade: the drive keeps its master password, nothing is asked.
cp "$cnf" "$work/before.cnf"
: >"$work/log"
DEBCONF_DEBUG=developer maintainer postinst configure 1.1.0 || fail "postinst configure (upgrade) failed"
! grep -q 'INPUT .* kelvor/master_password' "$work/log" || fail "an upgrade asked for the master password again"
cmp -s "$cnf" "$work/before.cnf" || fail "an upgrade changed KELVOR.CNF"

# The purge: the drive and the questions go.
maintainer postrm purge || fail "postrm purge failed"
[ ! -e "$var" ] || fail "the purge left $var"
! grep -q 'kelvor/' "$work/db/config.dat" "$work/db/passwords.dat" 2>/dev/null || fail "the purge left debconf's questions"

# A fresh installation without an answer: the note, a closed drive.
: >"$work/log"
DEBCONF_DEBUG=developer maintainer postinst configure || fail "postinst configure without an answer failed"
grep -q 'INPUT high kelvor/master_password_empty$' "$work/log" || fail "no note that the installation stays closed"
[ "$(master)" = "(empty)" ] || fail "the drive has a master password nobody gave"
maintainer postrm purge || fail "postrm purge failed"

# Too long: not taken, said so, the installation goes on.
preseed NINECHARS
: >"$work/log"
maintainer postinst configure || fail "postinst failed on a master password too long"
grep -q 'the master password was not taken' "$work/log" || fail "postinst did not say the answer was not taken"
[ "$(master)" = "(empty)" ] || fail "a master password too long was taken"
! grep -rqF NINECHARS "$work/db" || fail "the refused answer is kept by debconf"
echo "PASS"
exit 0
