#!/usr/bin/env python3
"""Counts the methods of every class and struct defined in app/ code (tests and fuzz targets
aside) and holds each to at most 60, or to its line in an allowed list that may only go down:

    app_class_sizes.py APP_DIR ALLOWED_FILE [--list] [--write]
    app_class_sizes.py --self-test FIXTURE_DIR

A method is a member function declared in the class body, inline or not, static or not, slots
and operators included. Not counted: constructors and destructors, signals (a `signals:` or
`Q_SIGNALS:` section, or a `Q_SIGNAL` declaration: Qt generates their bodies), deleted
functions, friends, data members (function pointers and std::function members among them),
type aliases, nested types (each is a class of its own, named Outer::Inner) and macro lines
such as Q_OBJECT or Q_PROPERTY(...).

The list holds "ClassName count" lines. A class over its allowed count (or over 60 without a
line) fails; so does a line above the class's count today or one for a class that is gone or
back under the limit: the list always says where things stand, so a raised count shows in
the diff. --write rewrites it with the current counts.

The self-test reads the fixtures' expectations ("// expect: Name count" lines) and checks
the counter against them."""
import os
import re
import sys
from allowlist import read_allowed

LIMIT = 60
SKIP_DIRS = {"tests", "fuzz"}
SOURCES = (".h", ".hpp", ".cpp", ".cc")

TOKEN = re.compile(r"""
    (?P<ws>\s+)
  | (?P<comment>//[^\n]*|/\*.*?\*/)
  | (?P<string>(?:u8|u|U|L)?R"(?P<delim>[^()\\\s]{0,16})\(.*?\)(?P=delim)"
               |(?:u8|u|U|L)?"(?:\\.|[^"\\\n])*"
               |(?:u8|u|U|L)?'(?:\\.|[^'\\\n])*')
  | (?P<number>\.?\d(?:[\w.']|[eEpP][+-])*)
  | (?P<ident>[A-Za-z_]\w*)
  | (?P<punct>::|->\*?|\.\.\.|\[\[|\]\]|[{}()\[\];:,<>=~*&^|!?+\-/%.#@$\\])
""", re.S | re.X)

ACCESS = {"public", "protected", "private", "slots", "signals", "Q_SLOTS", "Q_SIGNALS"}
SPECIFIERS = {"virtual", "static", "inline", "explicit", "constexpr", "consteval", "constinit",
              "mutable", "extern", "Q_INVOKABLE", "Q_SLOT", "Q_SCRIPTABLE", "typename"}
TYPE_KEYS = {"class", "struct", "union", "enum"}


def preprocess(text):
    """The text without preprocessor lines (continuations included); line count kept."""
    out = []
    cont = False
    for line in text.split("\n"):
        if cont or line.lstrip().startswith("#"):
            cont = line.rstrip().endswith("\\")
            out.append("")
        else:
            out.append(line)
    return "\n".join(out)


def tokenize(text):
    tokens = []
    pos = 0
    text = preprocess(text)
    while pos < len(text):
        m = TOKEN.match(text, pos)
        if not m:
            pos += 1  # a stray character: skip it rather than give up on the file
            continue
        pos = m.end()
        kind = m.lastgroup
        if kind in ("ws", "comment"):
            continue
        if kind == "string":
            tokens.append('""')
        elif m.group() == "[[":
            tokens += ["[", "["]
        elif m.group() == "]]":
            tokens += ["]", "]"]
        else:
            tokens.append(m.group())
    return tokens


def match_close(tokens, i):
    """Index of the bracket closing the one at i (or the end)."""
    pairs = {"{": "}", "(": ")", "[": "]"}
    open_, close = tokens[i], pairs[tokens[i]]
    depth = 0
    for j in range(i, len(tokens)):
        if tokens[j] == open_:
            depth += 1
        elif tokens[j] == close:
            depth -= 1
            if depth == 0:
                return j
    return len(tokens) - 1


def is_ident(t):
    return bool(re.match(r"[A-Za-z_]\w*$", t))


def is_macro_name(t):
    return bool(re.match(r"[A-Z][A-Z0-9_]*$", t)) and len(t) > 1


def class_head(tokens, i):
    """For a class/struct/union key at i: (name, index of the body's "{") of a definition, or
    None for a forward declaration, an elaborated type, an enum or a friend."""
    if i > 0 and tokens[i - 1] in ("enum", "friend"):
        return None
    name = None
    j = i + 1
    angle = 0
    while j < len(tokens):
        t = tokens[j]
        if t == "[":
            j = match_close(tokens, j) + 1
            continue
        if t == "<":
            angle += 1
        elif t == ">":
            angle -= 1
        elif angle == 0:
            if t == "{":
                return (name, j)
            if t in (";", "(", ")", "=", "}", ",", "*", "&"):
                return None
            if t == ":":
                # Base list: skip to the body.
                k = j + 1
                a = 0
                while k < len(tokens):
                    if tokens[k] == "<":
                        a += 1
                    elif tokens[k] == ">":
                        a -= 1
                    elif a == 0 and tokens[k] in (";", "(", "=", "}"):
                        return None
                    elif a == 0 and tokens[k] == "{":
                        return (name, k)
                    k += 1
                return None
            if is_ident(t) and t != "final" and (name is None or not is_macro_name(t)):
                name = t
        if angle < 0:
            return None  # a template parameter ("template <class T>")
        j += 1
    return None


def split_members(tokens, start, end):
    """The member declarations of a class body tokens[start:end]: (section, tokens) pairs,
    section being "signals" or "other". Nested type bodies and inline function bodies are
    left out (a statement that held one is marked with the token "{}")."""
    members = []
    section = "other"
    stmt = []
    i = start
    while i < end:
        t = tokens[i]
        if t == ";":
            if stmt:
                members.append((section, stmt))
            stmt = []
            i += 1
            continue
        if t == ":" and stmt and all(s in ACCESS for s in stmt):
            section = "signals" if ("signals" in stmt or "Q_SIGNALS" in stmt) else "other"
            stmt = []
            i += 1
            continue
        if not stmt and t.startswith("Q_") and t not in SPECIFIERS and t != "Q_SIGNAL":
            # Q_OBJECT, Q_PROPERTY(...), Q_ENUM(...), Q_DISABLE_COPY(...): no method.
            i += 1
            if i < end and tokens[i] == "(":
                i = match_close(tokens, i) + 1
            continue
        if not stmt and is_macro_name(t) and i + 1 < end and tokens[i + 1] == "(":
            close = match_close(tokens, i + 1)
            if close + 1 < end and is_ident(tokens[close + 1]):
                # A macro call ending without a semicolon before the next declaration.
                i = close + 1
                continue
        if t in ("(", "["):
            close = match_close(tokens, i)
            stmt += tokens[i:close + 1]
            i = close + 1
            continue
        if t == "{":
            close = match_close(tokens, i)
            if any(s in TYPE_KEYS for s in stmt):
                stmt.append("{}")  # a nested type: counted as its own class
                i = close + 1
                continue
            if "(" in stmt and not is_initializer(stmt):
                stmt.append("{}")  # an inline body ends the declaration
                members.append((section, stmt))
                stmt = []
                i = close + 1
                continue
            stmt += ["{", "}"]  # a brace initializer
            i = close + 1
            continue
        stmt.append(t)
        i += 1
    if stmt:
        members.append((section, stmt))
    return members


def is_initializer(stmt):
    """True when a "{" after stmt opens a member's initializer in a constructor's initializer
    list ("Foo() : a_{1}"), not the body: the list follows the parameters after a single ":",
    and a name or a template's ">" stands right before such a brace."""
    if ")" not in stmt:
        return False
    rest = stmt[stmt.index(")") + 1:]
    if ":" not in rest:
        return False
    return is_ident(stmt[-1]) and stmt[-1] not in ("const", "override", "final", "noexcept") \
        or stmt[-1] == ">"


def is_method(stmt, class_name, section):
    """Whether one member declaration declares a counted method."""
    toks = list(stmt)
    # Attributes and template heads.
    out = []
    i = 0
    while i < len(toks):
        if toks[i] == "[" and i + 1 < len(toks) and toks[i + 1] == "[":
            i = match_close(toks, i) + 1
            continue
        if toks[i] == "template" and i + 1 < len(toks) and toks[i + 1] == "<":
            depth = 0
            j = i + 1
            while j < len(toks):
                if toks[j] == "<":
                    depth += 1
                elif toks[j] == ">":
                    depth -= 1
                    if depth == 0:
                        break
                j += 1
            i = j + 1
            continue
        out.append(toks[i])
        i += 1
    toks = out
    if not toks or toks[0] in ("friend", "using", "typedef", "static_assert"):
        return False
    if "Q_SIGNAL" in toks or section == "signals":
        return False
    if any(t in TYPE_KEYS for t in toks) and "{}" in toks and "(" not in toks:
        return False
    toks = [t for t in toks if t not in SPECIFIERS]
    if "operator" in toks:
        return not is_deleted(toks)
    # The first "(" outside template arguments.
    angle = 0
    paren = None
    for k, t in enumerate(toks):
        if t == "<":
            angle += 1
        elif t == ">":
            angle = max(0, angle - 1)
        elif t == "=" and angle == 0:
            return False  # a data member with an initializer
        elif t == "(" and angle == 0:
            paren = k
            break
    if paren is None or paren == 0:
        return False
    if paren + 1 < len(toks) and toks[paren + 1] in ("*", "&", "^"):
        return False  # a function pointer member
    name = toks[paren - 1]
    if not is_ident(name):
        return False
    if name == class_name and (paren < 2 or toks[paren - 2] == "~" or paren == 1):
        return False  # constructor or destructor
    if paren >= 2 and toks[paren - 2] == "~":
        return False
    if name in ("decltype", "alignas", "sizeof", "noexcept"):
        return False
    before = [t for t in toks[:paren] if t not in ("::",)]
    if len(before) < 2:
        return False  # a macro call or a constructor of another spelling
    return not is_deleted(toks)


def is_deleted(toks):
    for k in range(len(toks) - 1):
        if toks[k] == "=" and toks[k + 1] == "delete":
            return True
    return False


def classes_in(text):
    """(qualified name, method count) of every class, struct and union defined in text."""
    tokens = tokenize(text)
    found = []
    outer = []  # (name, end index) of the classes we are inside

    def walk(start, end):
        i = start
        while i < end:
            t = tokens[i]
            if t in ("class", "struct", "union"):
                head = class_head(tokens, i)
                if head and head[0]:
                    name, body = head
                    close = match_close(tokens, body)
                    qualified = "::".join([o for o in outer] + [name])
                    members = split_members(tokens, body + 1, close)
                    count = sum(1 for section, stmt in members if is_method(stmt, name, section))
                    found.append((qualified, count))
                    outer.append(name)
                    walk(body + 1, close)
                    outer.pop()
                    i = close + 1
                    continue
            i += 1

    walk(0, len(tokens))
    return found


def scan(app_dir):
    """{qualified class name: [(file, count), ...]} for app/ code."""
    result = {}
    for root, dirs, files in os.walk(app_dir):
        dirs[:] = sorted(d for d in dirs if d not in SKIP_DIRS)
        for name in sorted(files):
            if not name.endswith(SOURCES):
                continue
            path = os.path.join(root, name)
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            for cls, count in classes_in(text):
                result.setdefault(cls, []).append((os.path.relpath(path, app_dir), count))
    return result


def self_test(fixture_dir):
    failed = False
    checked = 0
    for name in sorted(os.listdir(fixture_dir)):
        path = os.path.join(fixture_dir, name)
        with open(path, encoding="utf-8") as f:
            text = f.read()
        expected = {m.group(1): int(m.group(2))
                    for m in re.finditer(r"//\s*expect:\s*(\S+)\s+(\d+)", text)}
        got = dict(classes_in(text))
        for cls in sorted(set(expected) | set(got)):
            checked += 1
            if expected.get(cls) != got.get(cls):
                failed = True
                print(f"FAIL {name}: {cls}: expected {expected.get(cls)}, counted {got.get(cls)}")
    print(f"{checked} classes checked in the fixtures" + (": FAILED" if failed else ": ok"))
    return 1 if failed or checked == 0 else 0


def main(argv):
    if len(argv) >= 3 and argv[1] == "--self-test":
        return self_test(argv[2])
    if len(argv) < 3:
        print(__doc__)
        return 2
    app_dir, allowed_file = argv[1], argv[2]
    found = scan(app_dir)
    largest = {cls: max(c for _, c in where) for cls, where in found.items()}
    if "--list" in argv:
        for cls in sorted(largest, key=lambda c: -largest[c]):
            for path, count in found[cls]:
                print(f"{count:4d} {cls} (app/{path})")
    if "--write" in argv:
        with open(allowed_file, "w", encoding="utf-8") as f:
            f.write("# Classes in app/ with more than %d methods (class, methods), checked by the test\n"
                    "# app_class_sizes (cmake/testing/app_class_sizes.py says what counts). Counts may\n"
                    "# only go down: split the class by concern, then lower or remove its line.\n" % LIMIT)
            for cls in sorted(largest):
                if largest[cls] > LIMIT:
                    f.write(f"{cls} {largest[cls]}\n")
        return 0
    allowed = read_allowed(allowed_file)
    failed = False
    for cls in sorted(found):
        may = allowed.get(cls, LIMIT)
        for path, count in found[cls]:
            if count > may:
                failed = True
                print(f"FAIL {cls} (app/{path}): {count} methods, {may} allowed: split it by concern")
    for cls in sorted(allowed):
        have = largest.get(cls)
        if have is None or have <= LIMIT:
            failed = True
            print(f"FAIL {cls}: {'gone' if have is None else f'{have} methods now'}: "
                  "remove its line from the list")
        elif have < allowed[cls]:
            failed = True
            print(f"FAIL {cls}: {have} methods now, the list allows {allowed[cls]}: lower its line")
    over = sorted((c for c in largest if largest[c] > LIMIT), key=lambda c: -largest[c])
    print(f"{len(largest)} classes in app/; over {LIMIT} methods: " +
          (", ".join(f"{c} {largest[c]}" for c in over) if over else "none"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
