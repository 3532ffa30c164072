#!/usr/bin/env python3
"""Sources that compile only through a shared precompiled header.

The sanitizer builds compile most sources after a shared precompiled header of Qt's, gtest's
and the standard library's headers (cmake/XsPch.cmake). A source that uses such a name without
including its header still builds there, and fails everywhere else (a plain CMake build, another
compiler, an IDE). Compiling every source again without the header would cost about as much as
the build itself; this reads the sources instead:

  include-check.py COMPILE_COMMANDS [--root DIR]

For every source that the compile database builds with a shared precompiled header (and that
lies in DIR, default: the database's source tree), it follows the source's own #include lines
through the include path of its compile command (every branch of a conditional taken but
those for other systems, so it may see more than the compiler would), gathers the names those files declare, and
reports each name the source uses that none of them declares:
  - Qt's class names (Q followed by a capital): the class's definition, or only a declaration
    where the source names it just as the type of pointers or references it passes on (never
    reaching through them by name-> or name.),
  - Qt's functions (q followed by a capital, qobject_cast and its kin),
  - names after std:: and testing::, and gtest's and gmock's macros.
A class the source reaches without naming it (through auto, or a pointer that a function of
another header returns) is not seen.
Exit status 1 when a source is reported, 0 otherwise.
"""
import json
import os
import re
import shlex
import subprocess
import sys

SHARED_PCH = re.compile(r"xs_pch_\w+\.dir/cmake_pch\.hxx")
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include(_next)?[ \t]*([<"])([^">]+)[">]', re.M)
COMMENT_OR_TEXT = re.compile(
    r'//[^\n]*|/\*.*?\*/|R"([^(\s]*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'',
    re.S)
DEFINE = re.compile(r"^[ \t]*#[ \t]*define[ \t]+(\w+)", re.M)
# class/struct/union/enum/namespace NAME, with export macros or attributes between; a friend
# declaration makes no name visible, so it is left out below.
TYPE_DECL = re.compile(
    r"(\bfriend\s+)?\b(?:class|struct|union|namespace|enum(?:\s+(?:class|struct))?)\s+"
    r"(?:(?:[A-Z][A-Z0-9_]*(?:\([^()]*\))?|\[\[[^\]]*\]\]|alignas\([^)]*\))\s+)*(\w+)")
# The definition of a class: its name, then what comes before its body (bases, a template's
# arguments, a conditional around its base; no other class), then the body.
CLASS_BODY = re.compile(
    r"\b(?:class|struct|union)\s+(?:(?:[A-Z][A-Z0-9_]*(?:\([^()]*\))?|\[\[[^\]]*\]\]|alignas\([^)]*\))\s+)*"
    r"(\w+)\b(?:(?!\b(?:class|struct|union|typename)\b)[^;{}])*\{")
NAMESPACE_OR_ENUM = re.compile(r"\b(?:namespace|enum(?:\s+(?:class|struct))?)\s+(?:[A-Z][A-Z0-9_]*\s+)*(\w+)")
FORWARD_MACRO = re.compile(r"\bQT_FORWARD_DECLARE_(?:CLASS|STRUCT)\s*\(\s*(\w+)")
TYPEDEF = re.compile(r"\btypedef\b[^;{}]*?\b(\w+)\s*(?:\[[^\]]*\]\s*)*;")
TYPEDEF_FN = re.compile(r"\btypedef\b[^;{}]*?\(\s*[\w:]*\*\s*(\w+)\s*\)")
# typedef struct { ... } NAME; and the enumerators of an enum.
AFTER_BODY = re.compile(r"\}\s*(\w+)\s*;")
ENUM_BODY = re.compile(r"\benum\b[^{;()]*\{([^{}]*)\}")
ENUMERATOR = re.compile(r"(?:^|,)\s*(\w+)")
# A test's suite name is a name of its own.
SUITE = re.compile(r"\b(?:TYPED_)?TEST(?:_F|_P)?\s*\(\s*(\w+)")
USING = re.compile(r"\busing\s+(?:(\w+)\s*=|(?:typename\s+)?[\w:]*::(\w+)\s*;)")
# Functions, variables, enumerators: a name followed by what follows one in a declaration.
# Wider than declarations (a call in an inline body matches too): it may miss a source that
# would fail, never report one that compiles.
OTHER_DECL = re.compile(r"\b(\w+)\s*(?:\(|=|;|,|\{|\[|\})")
# In the source itself only a name after a type counts (a function, variable or parameter it
# declares): a call there must find its declaration elsewhere.
OWN_DECL = re.compile(r"\b(?!return\b|else\b|new\b|delete\b|throw\b|case\b|goto\b|co_return\b)"
                      r"[\w:>]+[\s*&]+(\w+)\s*(?:\(|=(?!=)|;|,|\)|\{|\[|:(?!:))")

QT_USE = re.compile(r"(?<![\w:.>])(?:::)?(Q[A-Z][A-Za-z0-9]*|q[A-Z]\w*|qobject_cast|qvariant_cast|"
                    r"qgraphicsitem_cast|qhash|qt_\w+)\b")
STD_USE = re.compile(r"\bstd\s*::\s*(\w+)")
TESTING_USE = re.compile(r"\btesting\s*::\s*(\w+)")
GTEST_MACRO = re.compile(r"\b(TEST(?:_F|_P)?|TYPED_TEST(?:_SUITE)?|INSTANTIATE_TEST_SUITE_P|"
                         r"(?:EXPECT|ASSERT)_[A-Z_]+|MOCK_METHOD\d*|ON_CALL|SCOPED_TRACE|"
                         r"GTEST_SKIP|FAIL|SUCCEED|ADD_FAILURE)\s*\(")


def strip(text):
    """The code of a file: comments and string or character literals blanked."""
    return COMMENT_OR_TEXT.sub(" ", text)


COMMENT = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"', re.S)
CONDITION = re.compile(r"^[ \t]*#[ \t]*(if|ifdef|ifndef|elif|else|endif)\b(.*)$")
# Macros never set on this system: platforms, documentation runs, compatibility includes. An
# include that only such a branch reads is not read.
NEVER = re.compile(r"(?:QT_INCLUDE_COMPAT|Q_CLANG_QDOC|Q_QDOC|Q_OS_(?:ANDROID|WIN\w*|DARWIN|MACOS|MAC|IOS|"
                   r"TVOS|WATCHOS|VISIONOS|WASM|QNX|VXWORKS|INTEGRITY)|_WIN32|_WIN64|_MSC_VER|__APPLE__|"
                   r"Q_CC_MSVC|QT_BOOTSTRAPPED)")
DEFINED = re.compile(r"^\(*\s*(?:defined\s*\(\s*(\w+)\s*\)|defined\s+(\w+)|(\w+))\s*\)*$")


def never(condition):
    """Whether a conditional's text is false whatever else is set: every alternative has a
    part that tests one of the macros this system never sets."""
    for alternative in condition.split("||"):
        false = False
        for part in alternative.split("&&"):
            m = DEFINED.match(part.strip())
            name = m and (m.group(1) or m.group(2) or m.group(3))
            if name and NEVER.fullmatch(name):
                false = True
        if not false:
            return False
    return True


def read_includes(text):
    """The #include lines of a file, with (system, name, next) each, but for those only a
    branch for another system reads (see NEVER); every other branch is taken."""
    lines = COMMENT.sub(lambda m: m.group(0) if m.group(0).startswith('"') else "\n" * m.group(0).count("\n") or " ",
                        text).replace("\\\n", " ").split("\n")
    stack = []   # per open conditional: whether the branch being read is known to be false
    found = []
    for line in lines:
        c = CONDITION.match(line)
        if c:
            word, rest = c.group(1), c.group(2).strip()
            if word in ("if", "ifdef"):
                stack.append(never(rest if word == "if" else f"defined({rest})"))
            elif word == "ifndef":
                stack.append(False)
            elif word == "elif" and stack:
                stack[-1] = stack[-1] and never(rest)
            elif word == "else" and stack:
                stack[-1] = False
            elif word == "endif" and stack:
                stack.pop()
            continue
        if any(stack):
            continue
        m = INCLUDE.match(line)
        if m:
            found.append((m.group(2) == "<", m.group(3).strip(), bool(m.group(1))))
    return found


class Files:
    """What each file includes and declares, read once."""

    def __init__(self):
        self.includes = {}
        self.complete = {}   # classes defined, namespaces, enums, typedefs, macros
        self.types = {}      # those and classes declared ahead
        self.enumerators = {}
        self.declared = {}   # those and every other name that may be declared

    def read(self, path):
        if path in self.includes:
            return
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
        except OSError:
            self.includes[path] = []
            self.complete[path] = set()
            self.types[path] = set()
            self.enumerators[path] = set()
            self.declared[path] = set()
            return
        self.includes[path] = read_includes(text)
        code = strip(text)
        names = set(DEFINE.findall(code))
        names.update(CLASS_BODY.findall(code))
        names.update(NAMESPACE_OR_ENUM.findall(code))
        names.update(TYPEDEF.findall(code))
        names.update(TYPEDEF_FN.findall(code))
        for a, b in USING.findall(code):
            names.add(a or b)
        names.update(AFTER_BODY.findall(code))
        names.update(SUITE.findall(code))
        # Enumerators are names of their own only where their enum is not inside a class (Qt's
        # type enum lists QString and the others): a source's own count as whole names, a
        # header's only as other names.
        self.enumerators[path] = {n for body in ENUM_BODY.findall(code) for n in ENUMERATOR.findall(body)}
        self.complete[path] = names
        ahead = {name for friend, name in TYPE_DECL.findall(code) if not friend}
        self.types[path] = names | ahead | set(FORWARD_MACRO.findall(code))
        self.declared[path] = names | self.enumerators[path] | set(OTHER_DECL.findall(code))


_default_dirs = {}


def default_dirs(compiler):
    """The compiler's own include search list (after -I and -isystem)."""
    if compiler not in _default_dirs:
        dirs = []
        try:
            out = subprocess.run([compiler, "-x", "c++", "-std=gnu++20", "-E", "-v", "-"],
                                 input="", capture_output=True, text=True, timeout=60).stderr
            on = False
            for line in out.splitlines():
                if line.startswith("#include <...> search starts here:"):
                    on = True
                elif line.startswith("End of search list."):
                    on = False
                elif on:
                    dirs.append(os.path.normpath(line.strip().split(" (")[0]))
        except (OSError, subprocess.SubprocessError):
            pass
        _default_dirs[compiler] = dirs
    return _default_dirs[compiler]


def search_path(args, directory):
    """(quote-only dirs, angle dirs) of a compile command."""
    quote, angle = [], []
    i = 0
    while i < len(args):
        a = args[i]
        for flag, into in (("-iquote", quote), ("-I", angle), ("-isystem", angle)):
            if a == flag and i + 1 < len(args):
                into.append(args[i + 1])
                i += 1
                break
            if a.startswith(flag) and len(a) > len(flag) and not a.startswith("-isysroot"):
                into.append(a[len(flag):])
                break
        i += 1
    fix = lambda d: os.path.normpath(d if os.path.isabs(d) else os.path.join(directory, d))
    return [fix(d) for d in quote], [fix(d) for d in angle] + default_dirs(args[0])


_lookups = {}


def lookup(folder, name):
    """The file name in folder, or None (each pair asked of the disk once)."""
    key = (folder, name)
    if key not in _lookups:
        path = os.path.normpath(os.path.join(folder, name))
        _lookups[key] = path if os.path.isfile(path) else None
    return _lookups[key]


def closure(source, quote, angle, files, resolved, root):
    """Every file the source reads, following each #include it can resolve. resolved keeps
    what each file's includes find: a project file's per search path, a system file's per the
    search path's system folders (a system header never finds a project one)."""
    seen = {source}
    todo = [source]
    outside = [d for d in angle if not root or not d.startswith(root + os.sep)]
    own_key = (tuple(quote), tuple(angle))
    system_key = tuple(outside)
    while todo:
        path = todo.pop()
        is_own = not root or path.startswith(root + os.sep)
        table = resolved.setdefault(own_key if is_own else system_key, {})
        found_here = table.get(path)
        if found_here is None:
            files.read(path)
            here = os.path.dirname(path)
            found_here = []
            for system, name, following in files.includes[path]:
                # #include_next: the first file of that name other than the one including it.
                for d in ([] if system else [here] + quote) + (angle if is_own else outside):
                    candidate = lookup(d, name)
                    if candidate and (not following or candidate != path):
                        found_here.append(candidate)
                        break
            table[path] = found_here
        for found in found_here:
            if found not in seen:
                seen.add(found)
                todo.append(found)
    return seen


QT_TYPE = re.compile(r"Q[A-Z]")
DECLARED_AHEAD = re.compile(r"\b(?:class|struct)\s+$")
# A pointer or reference to a class, named (a parameter, a variable, a function returning one)
# or not: `QPaintEvent*)`, `QResizeEvent* e)`, `const QFoo& f,`, `QFoo* X::make()`.
THROUGH_POINTER = re.compile(r"\s*(?:const\b\s*)?[*&]+\s*(?:const\b\s*)?(\w+)?\s*(?=[,)=;{\[]|::)")


def reached(code, start, name, parameter):
    """Whether the pointer or reference name is reached through (name-> or name.) where it is
    seen: a parameter in its function's body, a variable to the end of its block."""
    depth = 0
    end = len(code)
    for i in range(start, len(code)):
        ch = code[i]
        if ch == "{":
            depth += 1
        elif ch == "}":
            depth -= 1
            if depth < 0 or (parameter and depth == 0):
                end = i
                break
        elif ch == ";" and parameter and depth == 0:
            end = i   # a declaration without a body
            break
    return re.search(r"\b%s\s*(?:->|\.)" % re.escape(name), code[start:end]) is not None


def used_names(code):
    """(name, kind) pairs. Kind "complete" for a Qt class used whole: only its definition (or
    a namespace, typedef or macro of that name) gives it, not a declaration ahead, a friend
    declaration or a call. A class named only as the type of pointers or references that the
    source passes on (it never reaches through them: no name->, name.) is kind "type": a
    declaration ahead is enough. "any" for the others."""
    names = {}
    for m in QT_USE.finditer(code):
        n = m.group(1)
        if not QT_TYPE.match(n):
            names.setdefault(n, "any")
            continue
        if DECLARED_AHEAD.search(code, max(0, m.start() - 16), m.start()):
            continue
        p = THROUGH_POINTER.match(code, m.end())
        through = (p and not code[:m.start()].rstrip().endswith("<")
                   and not (p.group(1) and reached(code, p.end(), p.group(1), code[p.end()] in ",)")))
        if not through:
            names[n] = "complete"
        else:
            names.setdefault(n, "type")
    for n in STD_USE.findall(code) + TESTING_USE.findall(code) + GTEST_MACRO.findall(code):
        names.setdefault(n, "any")
    return names.items()


def check(db_path, root):
    with open(db_path) as f:
        entries = json.load(f)
    files = Files()
    problems = []
    checked = 0
    resolve_cache = {}
    for e in entries:
        command = e.get("command")
        if command:
            args = command.split() if not any(c in command for c in "\"'\\") else shlex.split(command)
        else:
            args = list(e.get("arguments", []))
        source = os.path.normpath(os.path.join(e["directory"], e["file"]))
        if not any(SHARED_PCH.search(a) for a in args):
            continue
        if root and not source.startswith(root + os.sep):
            continue
        checked += 1
        quote, angle = search_path(args, e["directory"])
        reads = closure(source, quote, angle, files, resolve_cache, root)
        with open(source, encoding="utf-8", errors="replace") as f:
            code = INCLUDE.sub(" ", strip(f.read()))
        own = files.types[source] | files.enumerators[source] | set(OWN_DECL.findall(code))

        def declared(name, kind, path):
            if kind == "complete":
                return name in files.complete[path] or (path == source and name in files.enumerators[path])
            if kind == "type":
                return name in files.types[path]
            return name in (own if path == source else files.declared[path])
        missing = sorted(n for n, kind in used_names(code)
                         if not any(declared(n, kind, p) for p in reads))
        if missing:
            problems.append((source, missing))
    return checked, problems


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip().splitlines()[0])
        print("usage: include-check.py COMPILE_COMMANDS [--root DIR]")
        return 2
    root = None
    if "--root" in sys.argv:
        root = os.path.normpath(os.path.abspath(sys.argv[sys.argv.index("--root") + 1]))
    checked, problems = check(sys.argv[1], root)
    for source, missing in problems:
        shown = os.path.relpath(source, root) if root else source
        print(f"{shown}: uses {', '.join(missing)} without including a header that declares "
              f"{'it' if len(missing) == 1 else 'them'} (it compiles only through the shared "
              f"precompiled header)")
    print(f"include check: {checked} sources read, {len(problems)} with names they do not include")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
