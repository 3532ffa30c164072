#!/usr/bin/env python3
"""Lists the SDK message numbers that app/ code names bare instead of by the C API's names
(TeskSDK/TeskMessages.h): case labels, comparisons with a message id, and local constants
holding one. Counts per file are checked against an allowed list, which may only shrink:

    app_message_numbers.py APP_DIR ALLOWED_FILE [--list] [--write]

A file over its allowed count (or not in the list) fails the check; a file under it is
reported so the list can be tightened (--write rewrites it with the current counts)."""
import os
import re
import sys
from allowlist import read_allowed

# The message ids of the SDK lie in these ranges (requests, answers and notices).
def is_message_number(n):
    return 4000 <= n <= 6999 or 8500 <= n <= 8699 or 11000 <= n <= 11099

SKIP_DIRS = {"tests", "fuzz", "testing"}
# Where the typed adapters keep their one table of numbers (none yet).
ADAPTER_DIRS = ()

CASE = re.compile(r"\bcase\s+(\d+)\s*:")
COMPARE = re.compile(r"(?:\bid\b|\bId\b|\bmsgId\b|\bmessageId\b|->id\b|\.id\b)\s*(?:[!=<>]=|[<>])\s*(\d+)\b(?!\.)"
                     r"|\b(\d+)\s*(?:[!=<>]=|[<>])\s*\w*(?:->|\.)id\b")
CONSTANT = re.compile(r"\b(k[A-Z]\w*)\s*=\s*(\d+)\b(?!\.)")
# Constants whose name says they hold something else (a camel-case word of the name).
NOT_A_MESSAGE = re.compile(r"(Ms|Timeout|Max|Min|Side|Port|Size|Width|Height|Grid|Limit|Len|Count|Bytes|Sec|Attr|Tag|Base|Rate)(?=[A-Z0-9_]|$)")
STRING = re.compile(r'"(?:\\.|[^"\\])*"')


def strip(line, state):
    """The code of one line: comments and string literals removed. state tracks /* */."""
    out = ""
    i = 0
    while i < len(line):
        if state["block"]:
            end = line.find("*/", i)
            if end < 0:
                return out, state
            state["block"] = False
            i = end + 2
            continue
        start = line.find("/*", i)
        cut = line.find("//", i)
        if start >= 0 and (cut < 0 or start < cut):
            out += line[i:start]
            state["block"] = True
            i = start + 2
            continue
        out += line[i:] if cut < 0 else line[i:cut]
        break
    return STRING.sub('""', out), state


def scan_file(path):
    hits = []
    state = {"block": False}
    with open(path, encoding="utf-8", errors="replace") as f:
        for no, raw in enumerate(f, 1):
            code, state = strip(raw.rstrip("\n"), state)
            found = [int(m.group(1)) for m in CASE.finditer(code)]
            for m in COMPARE.finditer(code):
                found.append(int(m.group(1) or m.group(2)))
            for m in CONSTANT.finditer(code):
                if m.group(1).startswith(("kMsg", "kEmsg")) or not NOT_A_MESSAGE.search(m.group(1)):
                    found.append(int(m.group(2)))
            for n in found:
                if is_message_number(n):
                    hits.append((no, n, raw.strip()))
    return hits


def scan(app_dir):
    result = {}
    for root, dirs, files in os.walk(app_dir):
        dirs[:] = sorted(d for d in dirs if d not in SKIP_DIRS)
        rel_root = os.path.relpath(root, app_dir)
        if any(rel_root == a or rel_root.startswith(a + os.sep) for a in ADAPTER_DIRS):
            continue
        for name in sorted(files):
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(root, name)
            hits = scan_file(path)
            if hits:
                result[os.path.relpath(path, app_dir)] = hits
    return result


def main(argv):
    if len(argv) < 3:
        print(__doc__)
        return 2
    app_dir, allowed_file = argv[1], argv[2]
    found = scan(app_dir)
    if "--list" in argv:
        for name, hits in found.items():
            for no, n, text in hits:
                print(f"app/{name}:{no}: {n}: {text}")
    if "--write" in argv:
        with open(allowed_file, "w", encoding="utf-8") as f:
            f.write("# Bare SDK message numbers still in app/ (file, count), checked by the test\n"
                    "# app_no_bare_message_numbers. Counts may only go down: name the message by the\n"
                    "# C API's name (TeskSDK/TeskMessages.h) instead, then lower or remove the line.\n")
            for name in sorted(found):
                f.write(f"{name} {len(found[name])}\n")
        return 0
    allowed = read_allowed(allowed_file)
    failed = False
    for name in sorted(found):
        have, may = len(found[name]), allowed.get(name, 0)
        if have > may:
            failed = True
            print(f"FAIL app/{name}: {have} bare message numbers, {may} allowed:")
            for no, n, text in found[name]:
                print(f"  line {no}: {n}: {text}")
        elif have < may:
            print(f"note: app/{name} has {have} (allowed {may}): lower its line in the list")
    for name in sorted(set(allowed) - set(found)):
        print(f"note: app/{name} has none now: remove its line from the list")
    total = sum(len(h) for h in found.values())
    print(f"{total} bare message numbers in {len(found)} files of app/; "
          f"{sum(allowed.values())} allowed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
