#!/usr/bin/env python3
"""Time from exec to the first full frame of a screen program on an 80x25 pty.

usage: first_frame.py RUNS MARKER -- PROGRAM [ARGS...]
Starts the program RUNS times on a fresh pseudo-terminal, reads its output
until MARKER has appeared and the output has then been quiet for a moment,
and prints the median and the fastest time from fork to the frame's last byte.
"""
import fcntl
import os
import pty
import select
import signal
import struct
import sys
import termios
import time

QUIET = 0.03    # seconds without output that end a frame
TIMEOUT = 10.0


def one_run(argv, marker):
    start = time.monotonic()
    pid, fd = pty.fork()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        try:
            os.execvp(argv[0], argv)
        finally:
            os._exit(127)
    seen = b""
    last = None
    try:
        while time.monotonic() - start < TIMEOUT:
            found = marker in seen
            ready, _, _ = select.select([fd], [], [], QUIET if found else 0.5)
            if not ready:
                if found:
                    break
                continue
            try:
                data = os.read(fd, 65536)
            except OSError:
                break
            if not data:
                break
            seen += data
            last = time.monotonic()
    finally:
        os.kill(pid, signal.SIGTERM)
        # The program ends; keep reading so that it never blocks on a full pty.
        while True:
            try:
                if not os.read(fd, 65536):
                    break
            except OSError:
                break
        os.waitpid(pid, 0)
        os.close(fd)
    if marker not in seen or last is None:
        raise SystemExit(f"{argv[0]}: {marker!r} never appeared")
    return last - start


def main():
    if len(sys.argv) < 5 or sys.argv[3] != "--":
        raise SystemExit(__doc__)
    runs, marker, argv = int(sys.argv[1]), sys.argv[2].encode(), sys.argv[4:]
    times = sorted(one_run(argv, marker) for _ in range(runs))
    median = times[len(times) // 2]
    print(f"{os.path.basename(argv[0]):<10} median {median * 1000:7.1f} ms   fastest {times[0] * 1000:7.1f} ms   ({runs} runs)")


if __name__ == "__main__":
    main()
