#!/usr/bin/env python3
# kelvor-admin on large files: the reports over session and program-use logs
# and `user add` over a user file, each of 100,000 and 1,000,000 records,
# with the peak memory of the process. Beside each, from the same run, the
# peer or floor: awk (after fold, since the records have no line ends) doing
# the same totals, and cat reading the file once. Goals: a report within
# awk's time and 16 MiB whatever the size; user add within 3 times the read.
# Exits 1 when a goal is missed.
# usage: bench/admin_files.py PATH-TO-KELVOR-ADMIN [RUNS]
import os
import shutil
import subprocess
import sys
import tempfile
import time

if len(sys.argv) < 2:
    sys.exit("usage: admin_files.py PATH-TO-KELVOR-ADMIN [RUNS]")
admin = os.path.realpath(sys.argv[1])
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
step = 7
env = dict(os.environ, KELVOR_PASSWORD_STEP=str(step), LANG="C.UTF-8")

users = ["ANN SMITH", "BOB", "CLERK", "STAFF MEMBER", "CHIEF"] + ["USER %d" % i for i in range(195)]
programs = ["EDIT.COM", "LS.BAT", "DF.BAT", "MAIL.EXE", "CALC.EXE"] + ["PROG%d.EXE" % i for i in range(45)]


def field(text, width):
    return text[:width].ljust(width)


def hours(tenths):
    whole, tenth = divmod(tenths, 10)
    return " " + (str(whole) if tenth == 0 else ("" if whole == 0 else str(whole)) + "." + str(tenth))


def write_records(path, count, record):
    with open(path, "wb") as f:
        chunk = []
        for i in range(count):
            chunk.append(record(i))
            if len(chunk) == 10000:
                f.write("".join(chunk).encode("latin-1"))
                chunk = []
        f.write("".join(chunk).encode("latin-1"))


def session(i):
    mark = "* " if i % 7 == 0 else "-ERROR- " if i % 101 == 0 else ""
    t = i % 60
    return (field(mark + users[i % len(users)], 25) + "09:00" + "%02d:%02d" % (9 + t // 10, t % 10 * 6) +
            field(hours(t), 5) + "03-%02d-2027" % (1 + i % 28))


def program_use(i):
    t = i % 40
    return (field(programs[i % len(programs)], 12) + "10:00" + "%02d:%02d" % (10 + t // 10, t % 10 * 6) +
            field(hours(t), 5) + "03-%02d-2027" % (1 + i % 28) + field(users[i % len(users)], 25))


def password(i):
    digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    text = ""
    while True:
        text = digits[i % 36] + text
        i //= 36
        if i == 0:
            return "P" + text


def user(i):
    clear = field(password(i), 8)
    scrambled = "".join(chr((ord(c) + (k + 1) * step) & 0xFF) for k, c in enumerate(clear))
    return scrambled + str(i % 10) + field("User %d" % i, 25) + " " * 10


def measure(argv, stdin_path=None, shell=False):
    """Wall time in seconds and peak resident memory in MiB of one run."""
    # GNU time starts it: a child of this Python would inherit its peak.
    peak = os.path.join(work, "peak")
    command = ["sh", "-c", argv] if shell else argv
    stdin = open(stdin_path, "rb") if stdin_path else subprocess.DEVNULL
    start = time.perf_counter()
    p = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak] + command, stdin=stdin,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
    elapsed = time.perf_counter() - start
    if stdin_path:
        stdin.close()
    if p.returncode != 0:
        sys.exit("%s failed (%d): %s" % (argv, p.returncode, p.stderr.decode(errors="replace")))
    with open(peak) as f:
        return elapsed, int(f.read().split()[-1]) / 1024


def median(values):
    values = sorted(values)
    return values[len(values) // 2]


# The median time and the peak memory over the runs, the commands taking
# turns: rows of (label, run number -> (argv, stdin file or None), by the shell).
def compare(rows):
    times = {label: [] for label, _, _ in rows}
    memory = {label: 0.0 for label, _, _ in rows}
    for r in range(runs):
        for label, argv, shell in rows:
            command, stdin = argv(r)
            t, mib = measure(command, stdin, shell=shell)
            times[label].append(t)
            memory[label] = max(memory[label], mib)
    return {label: (median(times[label]), memory[label]) for label in times}


def show(what, label, t, mib):
    print("  %-46s %-8s %8.1f ms %7.1f MiB" % (what, label, t * 1000, mib))


work = tempfile.mkdtemp(prefix="kelvor-admin-bench-")
status = 0
try:
    drive = os.path.join(work, "c")
    subprocess.run([admin, "init", drive], check=True, env=env, stdout=subprocess.DEVNULL)
    home = os.path.join(drive, "KELVOR")
    unhu, unhp, user_log = (os.path.join(home, n) for n in ("UNHU.LOG", "UNHP.LOG", "USER.LOG"))
    awk_sessions = ("fold -b -w 50 %s | awk '{ u = substr($0, 1, 25); sub(/ +$/, \"\", u); "
                    "sub(/^(\\* |-ERROR- )/, \"\", u); t[u] += substr($0, 36, 5); c[u]++ } "
                    "END { for (u in t) printf \"%%s %%.1f %%d\\n\", u, t[u], c[u] }'" % unhu)
    awk_programs = ("fold -b -w 62 %s | awk '{ p = substr($0, 1, 12); sub(/ +$/, \"\", p); "
                    "t[p] += substr($0, 23, 5); c[p]++ } "
                    "END { for (p in t) printf \"%%s %%.1f %%d\\n\", p, t[p], c[p] }'" % unhp)
    awk_listing = ("fold -b -w 50 %s | awk '{ u = substr($0, 1, 25); sub(/ +$/, \"\", u); "
                   "print u \",\" substr($0, 41, 10) \",\" substr($0, 26, 5) \",\" substr($0, 31, 5) \",\" "
                   "substr($0, 36, 5) + 0 }'" % unhu)
    for count in (100_000, 1_000_000):
        write_records(unhu, count, session)
        write_records(unhp, count, program_use)
        write_records(user_log, count, user)
        print("%d records: UNHU.LOG %.1f MB, UNHP.LOG %.1f MB, USER.LOG %.1f MB" %
              (count, os.path.getsize(unhu) / 1e6, os.path.getsize(unhp) / 1e6, os.path.getsize(user_log) / 1e6))
        base = [admin, "--drive", drive, "report"]
        for what, argv, peer, log, goal in (
                ("report sessions --totals", base + ["sessions", "--totals"], awk_sessions, unhu, True),
                ("report programs --totals", base + ["programs", "--totals"], awk_programs, unhp, True),
                ("report sessions --csv (every record)", base + ["sessions", "--csv"], awk_listing, unhu, False)):
            r = compare([("kelvor", lambda _, a=argv: (a, None), False), ("awk", lambda _, p=peer: (p, None), True),
                         ("cat", lambda _, f=log: (["cat", f], None), False)])
            show(what, "kelvor", *r["kelvor"])
            show("", "awk", *r["awk"])
            show("", "cat", *r["cat"])
            missed = r["kelvor"][1] > 16 or (goal and r["kelvor"][0] > r["awk"][0])
            print("  %s  (goal: %s16 MiB)" % ("MISSED" if missed else "ok", "awk's time, " if goal else ""))
            status |= missed
        # Each run adds one more user, with a password and name of its own.
        for r in range(runs):
            with open(os.path.join(work, "pw%d" % r), "w") as f:
                f.write("NEW%d\n" % r)
        r = compare([("kelvor", lambda i: ([admin, "--drive", drive, "user", "add", "Bench %d %d" % (count, i)],
                                           os.path.join(work, "pw%d" % i)), False),
                     ("cat", lambda _: (["cat", user_log], None), False)])
        show("user add", "kelvor", *r["kelvor"])
        show("", "cat", *r["cat"])
        missed = r["kelvor"][0] > 3 * r["cat"][0]
        print("  %s  (goal: 3 times cat's time)" % ("MISSED" if missed else "ok"))
        status |= missed
finally:
    shutil.rmtree(work)
sys.exit(status)
