# Sourced after scratch.sh and pane.sh by the tests that read what is sent to
# syslog: listen SOCKET LINES starts, in the background, a listener on the
# datagram socket SOCKET that writes each datagram as one line of the file
# LINES. Every user may send to the socket (a set-group-ID program run by the
# test's user too); it comes whole, made beside and renamed into place. The
# test fails when it does not come; the listener ends with the test.
command -v python3 >/dev/null || { echo "SKIP: $(basename "$0") needs python3"; exit 77; }
listener=
trap '[ -n "$listener" ] && kill "$listener" 2>/dev/null; cleanup' EXIT
listen() {
  python3 - "$1" "$2" <<'PY' &
import os, socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
s.bind(sys.argv[1] + ".new")
os.chmod(sys.argv[1] + ".new", 0o666)
os.rename(sys.argv[1] + ".new", sys.argv[1])
with open(sys.argv[2], "ab", buffering=0) as out:
    while True:
        out.write(s.recv(65536) + b"\n")
PY
  listener=$!
  until_true test -S "$1" || { echo "FAIL: the listener did not bind its socket"; exit 1; }
}
