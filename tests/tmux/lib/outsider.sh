# Sourced first by a test of the group installation, with the test's own
# arguments: "$@". It needs root (a group and a user are made) and skips,
# status 77, without. The test then runs again in a mount namespace of its
# own: a set-group-ID run for a user outside the group reads /etc/kelvor and
# nothing else, so there /etc/kelvor is the test's settings directory, and
# the machine's own (an installed package's) neither counts nor changes.
if [ "$(id -u)" != 0 ]; then
  echo "SKIP: $(basename "$0") makes a group and a user: run it as root"
  exit 77
fi
for tool in groupadd useradd userdel groupdel runuser unshare mount cmake; do
  command -v "$tool" >/dev/null || { echo "SKIP: $(basename "$0") needs $tool"; exit 77; }
done
if [ -z "${KELVOR_TEST_NAMESPACE:-}" ]; then
  KELVOR_TEST_NAMESPACE=1 exec unshare --mount --propagation private bash "$0" "$@"
fi
group="kelvortest$$"
user="kvtest$$"
# In a sanitizer build, a set-group-ID process reads no ASAN_OPTIONS and its
# LeakSanitizer, which cannot stop the threads of such a process, ends it
# with status 1 and a fatal error of its own: look at what a run did, not at
# a status of 0.

# outsider_install BUILD-DIRECTORY: in the scratch directory $work (made by
# scratch.sh, with $settings), the test's settings put at /etc/kelvor, the
# group $group and the user $user outside it made, and the build installed in
# $prefix with kelvor, kelvor-admin and kelvor-mail set-group-ID to the
# group; $admin is the installed kelvor-admin. Call outsider_cleanup at the end.
outsider_install() {
  chmod 755 "$work"
  # Without an installed package there is no /etc/kelvor to mount on: an
  # overlay on /etc, in this namespace alone, makes room for one (and the
  # group and the user made below live in it too).
  if [ ! -d /etc/kelvor ]; then
    mkdir -p "$work/etc-upper" "$work/etc-work"
    mount -t overlay overlay -o "lowerdir=/etc,upperdir=$work/etc-upper,workdir=$work/etc-work" /etc ||
      { echo "SKIP: $(basename "$0") cannot lay an overlay on /etc"; exit 77; }
    mkdir /etc/kelvor
  fi
  mount --bind "$settings" /etc/kelvor || { echo "SKIP: $(basename "$0") cannot mount on /etc/kelvor"; exit 77; }
  groupadd "$group" || { echo "FAIL: groupadd $group"; exit 1; }
  useradd -M -N -d "$work/probe" -s /bin/sh "$user" || { echo "FAIL: useradd $user"; exit 1; }
  id -nG "$user" | grep -qw "$group" && { echo "FAIL: the test user is in the group"; exit 1; }
  prefix="$work/prefix"
  cmake --install "$1" --prefix "$prefix" >"$work/install.log" 2>&1 ||
    { echo "FAIL: cmake --install failed"; cat "$work/install.log"; exit 1; }
  for p in kelvor kelvor-admin kelvor-mail; do
    chgrp "$group" "$prefix/bin/$p" && chmod 2755 "$prefix/bin/$p" || { echo "FAIL: cannot make $p set-group-ID"; exit 1; }
  done
  admin="$prefix/bin/kelvor-admin"
}

outsider_cleanup() {
  userdel "$user" 2>/dev/null
  groupdel "$group" 2>/dev/null
  umount /etc/kelvor 2>/dev/null
  [ -d "$work/etc-upper" ] && umount /etc 2>/dev/null
}
