#!/usr/bin/env python3
"""Many Kelvors on one drive C, each on a pseudo-terminal of its own.

usage: many_kelvors.py together KELVOR DRIVE COUNT
       many_kelvors.py killed   KELVOR DRIVE COUNT KILLED
       many_kelvors.py loop     KELVOR DRIVE COUNT SECONDS

The drive is made by many_kelvors.sh: security mode 2, users USER001 ...
with passwords P001 ..., menu entries "Holder" (a program that prints
RUNNING and waits for a line) and "Quick" (one that prints RUNNING and
ends), both pausing afterwards, and every run logged. Each Kelvor is driven
by what its screen shows, read through a small terminal emulator:
password, Space, the entry's key, the pause's key, F10 to log off.

together: COUNT Kelvors start Holder; all of them run at once, then all log off.
killed:   COUNT start Holder, KILLED of them are killed (SIGKILL) while it
          runs, the others log off; then COUNT new ones do the same, and
          log off: exactly KILLED "-ERROR- " records, those of the killed.
loop:     COUNT Kelvors go round login, Quick, logoff for SECONDS.
Each part then checks the logs record by record and that no launch marker
or swap file is left; it prints its figures and exits 1 on a failure.
"""
import codecs
import fcntl
import os
import re
import resource
import selectors
import signal
import struct
import subprocess
import sys
import termios
import time

ROWS, COLS = 25, 80
STEP_TIMEOUT = 120.0  # seconds for one screen to come, however loaded the machine
F10 = b"\x1b[21~"

TOKEN = re.compile(
    r"(?P<text>[^\x00-\x1f\x7f\x1b]+)"
    r"|\x1b\[(?P<csi>[0-9;:?<=>!]*)[ -/]*(?P<final>[@-~])"
    r"|(?P<string>\x1b[\]P^_X][^\x07\x1b]*(?:\x07|\x1b\\))"
    r"|(?P<designate>\x1b[()*+-./].)"
    r"|\x1b(?P<esc>[^\[\]P^_X()*+-./])"
    r"|(?P<ctl>[\x00-\x1a\x1c-\x1f\x7f])",
    re.S)


class Screen:
    """The cells of an xterm-like terminal, as far as Kelvor's output needs."""

    def __init__(self):
        self.decoder = codecs.getincrementaldecoder("utf-8")("replace")
        self.pending = ""
        self.grid = [[" "] * COLS for _ in range(ROWS)]
        self.other = None  # the normal screen while the alternate one is shown
        self.r = self.c = 0
        self.top, self.bottom = 0, ROWS - 1
        self.wrap = False
        self.saved = (0, 0)
        self.last = " "

    def text(self):
        return "\n".join("".join(row) for row in self.grid)

    def feed(self, data):
        s = self.pending + self.decoder.decode(data)
        pos = 0
        while pos < len(s):
            m = TOKEN.match(s, pos)
            if not m:
                if s[pos] == "\x1b" and len(s) - pos < 256:
                    break  # a sequence cut off: the rest comes with the next read
                pos += 1
                continue
            pos = m.end()
            if m.group("text") is not None:
                self.put(m.group("text"))
            elif m.group("final") is not None:
                self.csi(m.group("csi"), m.group("final"))
            elif m.group("esc") is not None:
                self.escape(m.group("esc"))
            elif m.group("ctl") is not None:
                self.control(m.group("ctl"))
        self.pending = s[pos:]

    def put(self, run):
        for ch in run:
            if self.wrap:
                self.c = 0
                self.linefeed()
                self.wrap = False
            self.grid[self.r][self.c] = ch
            if self.c == COLS - 1:
                self.wrap = True
            else:
                self.c += 1
        self.last = run[-1]

    def linefeed(self):
        if self.r == self.bottom:
            self.scroll(self.top, self.bottom, 1)
        elif self.r < ROWS - 1:
            self.r += 1

    def scroll(self, top, bottom, n):
        """Up by n (down when negative) within rows top..bottom."""
        region = self.grid[top:bottom + 1]
        n = max(-len(region), min(len(region), n))
        blank = [[" "] * COLS for _ in range(abs(n))]
        region = region[n:] + blank if n > 0 else blank + region[:len(region) + n]
        self.grid[top:bottom + 1] = region

    def control(self, ch):
        if ch == "\r":
            self.c = 0
        elif ch in "\n\x0b\x0c":
            self.linefeed()
        elif ch == "\b":
            self.c = max(0, self.c - 1)
        elif ch == "\t":
            self.c = min(COLS - 1, (self.c // 8 + 1) * 8)
        else:
            return
        self.wrap = False

    def escape(self, ch):
        if ch == "7":
            self.saved = (self.r, self.c)
        elif ch == "8":
            self.r, self.c = self.saved
        elif ch == "M":
            if self.r == self.top:
                self.scroll(self.top, self.bottom, -1)
            else:
                self.r = max(0, self.r - 1)
        elif ch == "D":
            self.linefeed()
        elif ch == "E":
            self.c = 0
            self.linefeed()
        elif ch == "c":
            self.__init__()
        self.wrap = False

    def erase(self, row, start, end):
        self.grid[row][start:end] = [" "] * (end - start)

    def csi(self, params, final):
        private = params[:1] in ("?", ">", "<", "=", "!")
        numbers = [int(p) if p.isdigit() else 0 for p in params.lstrip("?><=!").replace(":", ";").split(";")]
        n = numbers[0] or 1
        second = numbers[1] if len(numbers) > 1 and numbers[1] else 1
        if private:
            if final in "hl" and any(p in (47, 1047, 1049) for p in numbers):
                if final == "h" and self.other is None:
                    self.other = self.grid
                    self.grid = [[" "] * COLS for _ in range(ROWS)]
                elif final == "l" and self.other is not None:
                    self.grid, self.other = self.other, None
            return
        r, c = self.r, self.c
        if final in "Hf":
            r, c = n - 1, second - 1
        elif final == "A":
            r -= n
        elif final in "Be":
            r += n
        elif final in "Ca":
            c += n
        elif final == "D":
            c -= n
        elif final == "E":
            r, c = r + n, 0
        elif final == "F":
            r, c = r - n, 0
        elif final in "G`":
            c = n - 1
        elif final == "d":
            r = n - 1
        elif final == "K":
            mode = numbers[0]
            self.erase(r, 0 if mode else c, COLS if mode != 1 else c + 1)
        elif final == "J":
            mode = numbers[0]
            if mode == 0:
                self.erase(r, c, COLS)
                rows = range(r + 1, ROWS)
            elif mode == 1:
                self.erase(r, 0, c + 1)
                rows = range(0, r)
            else:
                rows = range(ROWS)
            for row in rows:
                self.erase(row, 0, COLS)
        elif final == "X":
            self.erase(r, c, min(COLS, c + n))
        elif final == "b":
            self.put(self.last * n)
            return
        elif final == "@":
            line = self.grid[r]
            line[c:] = ([" "] * n + line[c:])[:COLS - c]
        elif final == "P":
            line = self.grid[r]
            line[c:] = (line[c + n:] + [" "] * n)[:COLS - c]
        elif final in "LM" and self.top <= r <= self.bottom:
            self.scroll(r, self.bottom, -n if final == "L" else n)
        elif final == "S":
            self.scroll(self.top, self.bottom, n)
        elif final == "T":
            self.scroll(self.top, self.bottom, -n)
        elif final == "r":
            self.top = (numbers[0] or 1) - 1
            self.bottom = (numbers[1] if len(numbers) > 1 and numbers[1] else ROWS) - 1
            r, c = 0, 0
        elif final == "s":
            self.saved = (r, c)
        elif final == "u":
            r, c = self.saved
        else:
            return  # colours, modes, reports: nothing on the cells
        self.r = max(0, min(ROWS - 1, r))
        self.c = max(0, min(COLS - 1, c))
        self.wrap = False


class Kelvor:
    """One Kelvor and where it is in its round."""

    def __init__(self, run, index, user):
        self.run, self.index, self.user = run, index, user
        self.screen = Screen()
        master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, 0, 0))
        env = {"HOME": run.drive, "PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TERM": "xterm-256color",
               "LANG": "C.UTF-8", "KELVOR_DRIVE_C": run.drive}
        self.proc = subprocess.Popen([run.kelvor], stdin=slave, stdout=slave, stderr=slave, env=env,
                                     cwd=run.drive, start_new_session=True, close_fds=True)
        os.close(slave)
        self.fd = master
        os.set_blocking(master, False)
        self.state = "login"
        self.since = time.monotonic()
        self.rounds = 0  # logoffs done
        self.killed = False
        self.done = False

    def send(self, keys):
        os.write(self.fd, keys)

    def shows(self, text):
        return text in self.screen.text()

    def go(self, state, keys=None):
        if keys:
            self.send(keys)
        self.state = state
        self.since = time.monotonic()

    def step(self):
        """Acts on what the screen shows now; True when something was done."""
        s = self.state
        if "-ERROR-" in self.screen.text() and s != "stopping":
            self.run.fail(self, "an error box")
        if s == "login" and self.shows("Enter Password"):
            if self.run.stop_at_login(self):
                self.stop()
            else:
                self.go("main", b"P%03d\r" % self.user)
        elif s == "main" and self.shows("Please make a selection"):
            self.go("menu", b" ")
        elif s == "menu" and self.shows(self.run.entry):
            self.go("running", self.run.key)
        elif s == "running" and self.run.entry == "Holder" and self.shows("RUNNING"):
            self.go("held")
            self.run.held(self)
        elif s == "running" and self.shows("RUNNING") and self.shows("Press any key to return to Kelvor"):
            self.go("back", b" ")
        elif s == "released" and self.shows("Press any key to return to Kelvor"):
            self.go("back", b" ")
        elif s == "back" and self.shows("Please make a selection"):
            self.rounds += 1
            self.go("login", F10)
        else:
            return False
        return True

    def release(self):
        self.go("released", b"\r")

    def stop(self):
        self.state = "stopping"
        self.proc.send_signal(signal.SIGTERM)

    def kill(self):
        self.killed = True
        self.state = "stopping"
        self.proc.kill()


class Run:
    """Kelvors driven together until every one has stopped."""

    def __init__(self, kelvor, drive, entry):
        self.kelvor, self.drive, self.entry = kelvor, drive, entry
        self.key = entry[0].lower().encode()
        self.sel = selectors.DefaultSelector()
        self.kelvors = []
        self.deadline = None  # loop: no new round after it
        self.on_all_held = None
        self.failed = []

    def start(self, users):
        for u in users:
            k = Kelvor(self, len(self.kelvors), u)
            self.kelvors.append(k)
            self.sel.register(k.fd, selectors.EVENT_READ, k)

    def stop_at_login(self, k):
        if self.entry == "Holder":
            return k.rounds >= 1
        return self.deadline is not None and time.monotonic() >= self.deadline

    def held(self, k):
        if self.on_all_held and all(x.state == "held" or x.done or x.killed for x in self.live()):
            if all(x.state == "held" for x in self.live()):
                action, self.on_all_held = self.on_all_held, None
                action(self)

    def live(self):
        return [k for k in self.kelvors if not k.done]

    def fail(self, k, why):
        self.failed.append(f"USER{k.user:03d} ({why}), state {k.state}:\n{k.screen.text()}")
        for x in self.live():
            if x.state != "stopping":
                x.stop()

    def drive_all(self):
        while any(not k.done for k in self.kelvors):
            for key, _ in self.sel.select(timeout=1.0):
                k = key.data
                try:
                    data = os.read(k.fd, 65536)
                except BlockingIOError:
                    continue
                except OSError:
                    data = b""
                if not data:
                    self.finish(k)
                    continue
                k.screen.feed(data)
                for _ in range(8):  # a screen answers a few steps at most
                    if k.state == "stopping" or not k.step():
                        break
            now = time.monotonic()
            for k in self.live():
                if k.state not in ("stopping", "held") and now - k.since > STEP_TIMEOUT:
                    self.fail(k, f"nothing came for {STEP_TIMEOUT:.0f} s")
                if k.proc.poll() is not None and k.state == "stopping":
                    self.finish(k)

    def finish(self, k):
        if k.done:
            return
        k.proc.wait()
        self.sel.unregister(k.fd)
        os.close(k.fd)
        k.done = True
        if k.state != "stopping":
            self.fail(k, f"kelvor ended by itself with {k.proc.returncode}")


def records(path, length):
    try:
        data = open(path, "rb").read()
    except FileNotFoundError:
        return [], None
    whole = len(data) % length == 0
    return [data[i:i + length].decode("latin-1") for i in range(0, len(data), length)], whole


TIME = r"\d\d:\d\d"
DATE = r"\d\d-\d\d-\d{4}"
HOURS = r"[ .0-9]{5}"


def check_logs(drive, sessions, runs, errors=()):
    """sessions, runs: the number of records each user must have; errors: the users of "-ERROR- " records."""
    problems = []
    unhu, whole = records(os.path.join(drive, "KELVOR", "UNHU.LOG"), 50)
    if whole is False:
        problems.append("UNHU.LOG is no whole number of records")
    got, got_errors = {}, []
    for r in unhu:
        m = re.fullmatch(rf"(-ERROR- )?USER(\d\d\d) +({TIME})({TIME})({HOURS})({DATE})", r)
        if not m or not r[25:].startswith(m.group(3)):
            problems.append(f"UNHU.LOG: a record that does not read: {r!r}")
            continue
        user = int(m.group(2))
        if m.group(1):
            got_errors.append(user)
        else:
            got[user] = got.get(user, 0) + 1
    if got != {u: n for u, n in sessions.items() if n}:
        problems.append(f"UNHU.LOG: {sum(got.values())} session records, {sum(sessions.values())} logoffs")
    if sorted(got_errors) != sorted(errors):
        problems.append(f'UNHU.LOG: "-ERROR- " records of {sorted(got_errors)}, killed were {sorted(errors)}')
    unhp, whole = records(os.path.join(drive, "KELVOR", "UNHP.LOG"), 62)
    if whole is False:
        problems.append("UNHP.LOG is no whole number of records")
    got = {}
    for r in unhp:
        m = re.fullmatch(rf"(HOLD|QUICK)\.BAT {{3,4}}({TIME})({TIME})({HOURS})({DATE})USER(\d\d\d) {{18}}", r)
        if not m:
            problems.append(f"UNHP.LOG: a record that does not read: {r!r}")
            continue
        got[int(m.group(6))] = got.get(int(m.group(6)), 0) + 1
    if got != {u: n for u, n in runs.items() if n}:
        problems.append(f"UNHP.LOG: {sum(got.values())} run records, {sum(runs.values())} runs ended")
    left = [n for n in os.listdir(os.path.join(drive, "KELVOR")) if re.search(r"\.(TMP|SHL)$", n, re.I)]
    if left:
        problems.append(f"left on the drive: {' '.join(sorted(left))}")
    return problems


def slot_files(drive):
    names = os.listdir(os.path.join(drive, "KELVOR"))
    return sum(n.endswith(".TMP") for n in names), sum(n.endswith(".SHL") for n in names)


class Clock:
    def __init__(self):
        self.wall = time.monotonic()
        self.children = resource.getrusage(resource.RUSAGE_CHILDREN)
        self.own = resource.getrusage(resource.RUSAGE_SELF)

    def since(self):
        """Wall seconds, the Kelvors' processor seconds (their programs and watchers with them), the driver's."""
        c, o = resource.getrusage(resource.RUSAGE_CHILDREN), resource.getrusage(resource.RUSAGE_SELF)
        kelvors = c.ru_utime + c.ru_stime - self.children.ru_utime - self.children.ru_stime
        own = o.ru_utime + o.ru_stime - self.own.ru_utime - self.own.ru_stime
        return time.monotonic() - self.wall, kelvors, own


def hold_all(kelvor, drive, users, kill=0):
    """users start Holder; when all run at once, `kill` of them are killed and the others let it end."""
    run = Run(kelvor, drive, "Holder")
    seen = {}

    def all_held(r):
        seen["files"] = slot_files(drive)
        seen["at once"] = len(r.live())
        for i, k in enumerate(r.kelvors):
            if i < kill:
                k.kill()
            else:
                k.release()

    run.on_all_held = all_held
    run.start(users)
    run.drive_all()
    return run, seen


def part_together(kelvor, drive, count):
    clock = Clock()
    run, seen = hold_all(kelvor, drive, range(1, count + 1))
    wall, cpu, own = clock.since()
    problems = run.failed[:]
    if seen.get("at once") != count:
        problems.append(f"only {seen.get('at once', 0)} of {count} ran at once")
    if seen.get("files") != (count, count):
        problems.append(f"while all ran: {seen.get('files')} markers and swap files, not {count} of each")
    rounds = {k.user: k.rounds for k in run.kelvors}
    problems += check_logs(drive, rounds, rounds)
    markers, swaps = seen.get("files", (0, 0))
    print(f"together: {seen.get('at once', 0)} of {count} Kelvors ran a program at once, holding {markers} markers"
          f" and {swaps} swap files; {wall:.1f} s, Kelvors' CPU {cpu:.2f} s, driver's {own:.2f} s")
    return problems


def part_killed(kelvor, drive, count, killed):
    clock = Clock()
    first, seen1 = hold_all(kelvor, drive, range(1, count + 1), kill=killed)
    second, seen2 = hold_all(kelvor, drive, range(count + 1, 2 * count + 1))
    wall, cpu, own = clock.since()
    problems = first.failed + second.failed
    for name, seen in (("first", seen1), ("second", seen2)):
        if seen.get("at once") != count:
            problems.append(f"{name} {count}: only {seen.get('at once', 0)} ran at once")
    rounds = {k.user: k.rounds for k in first.kelvors + second.kelvors}
    dead = [k.user for k in first.kelvors if k.killed]
    problems += check_logs(drive, rounds, rounds, dead)
    print(f"killed: {seen1.get('at once', 0)} of {count} ran a program at once, {len(dead)} were killed in it, the"
          f" others logged off; then {seen2.get('at once', 0)} of {count} new ones ran it at once and logged off;"
          f" {wall:.1f} s, Kelvors' CPU {cpu:.2f} s")
    return problems


def part_loop(kelvor, drive, count, seconds):
    run = Run(kelvor, drive, "Quick")
    clock = Clock()
    run.deadline = time.monotonic() + seconds
    run.start(range(1, count + 1))
    run.drive_all()
    wall, cpu, own = clock.since()
    rounds = {k.user: k.rounds for k in run.kelvors}
    total = sum(rounds.values())
    problems = run.failed + check_logs(drive, rounds, rounds)
    per = cpu / total * 1000 if total else 0
    logged = "; every session and run logged, each record whole" if not problems else ""
    print(f"loop: {count} Kelvors, {wall:.0f} s: {total} rounds of login, program, logoff ({total / wall:.0f} a second,"
          f" {min(rounds.values())} to {max(rounds.values())} each){logged}; CPU per round {per:.1f} ms (Kelvor,"
          f" its watcher and the program), the driver's {own / max(total, 1) * 1000:.1f} ms")
    return problems


def main():
    if len(sys.argv) < 5:
        raise SystemExit(__doc__)
    part, kelvor, drive, count = sys.argv[1], os.path.realpath(sys.argv[2]), sys.argv[3], int(sys.argv[4])
    resource.setrlimit(resource.RLIMIT_NOFILE, (4096, max(4096, resource.getrlimit(resource.RLIMIT_NOFILE)[1])))
    if part == "together":
        problems = part_together(kelvor, drive, count)
    elif part == "killed":
        problems = part_killed(kelvor, drive, count, int(sys.argv[5]))
    elif part == "loop":
        problems = part_loop(kelvor, drive, count, float(sys.argv[5]))
    else:
        raise SystemExit(__doc__)
    for p in problems[:20]:
        print("FAIL:", p)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
