#!/usr/bin/env python3
# Reads every #include of ROOT/src ("...", and <...> that names a file there)
# against the layer table of ROOT/docs/design.md (the table whose columns
# start "folder", "may include") and names each include that goes up or
# sideways, with its file and line.
# A file belongs to the longest folder of the table its path starts with, and
# so does the file an include names; a folder may include itself and the
# folders its row lists, nothing else.
# usage: tests/layers/check_layers.py ROOT
# Exits 0 when every include keeps to the table, 1 otherwise.
import os
import re
import sys

SOURCE_ENDINGS = (".h", ".cpp")
INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')
FOLDER = re.compile(r"^`([a-z0-9_]+(?:/[a-z0-9_]+)*/)`$")


def cells(line):
    return [c.strip() for c in line.strip().strip("|").split("|")]


def folder_list(cell, where, problems):
    names = []
    for word in cell.replace(",", " ").split():
        m = FOLDER.match(word)
        if m:
            names.append(m.group(1))
        else:
            problems.append("%s: %r is not a folder written as `name/`" % (where, word))
    return names


def read_table(root, design, problems):
    """The rows of the layer table: folder -> the folders it may include."""
    with open(os.path.join(root, design), encoding="utf-8") as f:
        lines = f.read().splitlines()
    rows = {}
    for i, line in enumerate(lines):
        head = cells(line)
        if line.startswith("|") and head[:2] == ["folder", "may include"]:
            for n in range(i + 2, len(lines)):
                if not lines[n].startswith("|"):
                    break
                where = "%s:%d" % (design, n + 1)
                row = cells(lines[n])
                names = folder_list(row[0], where, problems)
                if len(names) != 1:
                    problems.append("%s: a row names one folder first" % where)
                    continue
                if names[0] in rows:
                    problems.append("%s: %s has a row already" % (where, names[0]))
                rows[names[0]] = folder_list(row[1] if len(row) > 1 else "", where, problems)
            break
    if not rows:
        problems.append("%s: no table whose columns start | folder | may include |" % design)
    for folder, below in rows.items():
        for b in below:
            if b not in rows:
                problems.append("%s: the row of %s lists %s, which has no row" % (design, folder, b))
    return rows


def reach(rows):
    """folder -> every folder it reaches through the rows, itself left out."""
    out = {}
    for start in rows:
        seen, todo = set(), list(rows[start])
        while todo:
            f = todo.pop()
            if f not in seen and f in rows:
                seen.add(f)
                todo.extend(rows[f])
        out[start] = seen
    return out


def folder_of(rel, rows):
    """The longest folder of the table that holds the path (relative to src/)."""
    best = None
    for folder in rows:
        if rel.startswith(folder) and (best is None or len(folder) > len(best)):
            best = folder
    return best


def check(root):
    src = os.path.join(root, "src")
    design = os.path.join("docs", "design.md")
    problems = []
    rows = read_table(root, design, problems)
    reached = reach(rows)
    for folder in rows:
        if folder in reached[folder]:
            problems.append("%s: the rows of %s go round in a circle" % (design, folder))
    for dirpath, dirnames, filenames in os.walk(src):
        dirnames.sort()
        for name in sorted(filenames):
            if not name.endswith(SOURCE_ENDINGS):
                continue
            path = os.path.join(dirpath, name)
            rel = os.path.relpath(path, src)
            shown = os.path.relpath(path, root)
            own = folder_of(rel, rows)
            if own is None:
                problems.append("%s: its folder has no row in the layer table of docs/design.md" % shown)
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    if m.group(1):
                        named = m.group(1)
                        # As the compiler looks: beside the file first, then src/.
                        target = os.path.normpath(os.path.join(dirpath, named))
                        if not os.path.exists(target):
                            target = os.path.normpath(os.path.join(src, named))
                        where = '%s:%d: #include "%s"' % (shown, number, named)
                    else:
                        # <...> is the system's unless it names a file of src/.
                        named = m.group(2)
                        target = os.path.normpath(os.path.join(src, named))
                        if not os.path.isfile(target):
                            continue
                        where = "%s:%d: #include <%s>" % (shown, number, named)
                    theirs = folder_of(os.path.relpath(target, src), rows)
                    if theirs is None:
                        problems.append("%s: names no file of a folder of the layer table" % where)
                    elif theirs != own and theirs not in rows[own]:
                        way = "upward" if own in reached[theirs] else "sideways"
                        problems.append("%s: %s may not include %s (%s)" % (where, own, theirs, way))
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: check_layers.py ROOT")
    sys.exit(check(sys.argv[1]))
