#!/usr/bin/env python3
"""Keeps the outputs of the two build steps ccache cannot keep, so that a fresh clone at any
path takes them from an earlier one instead of making them again:

  build-cache.py moc SRC BIN MOC ARGS...      Qt's moc for AUTOMOC (it reads some 900 headers
                                              for each class, about a second each time)
  build-cache.py pch SRC BIN COMPILER ARGS... a precompiled header (tens of seconds each);
                                              writes OUT.sum, the checksum of its flags and of
                                              every header it read, that ccache hashes for
                                              the files built with it

An output is looked up by the program, its arguments and the files named in them, with the
paths of this checkout (SRC) and of its build folder (BIN) replaced by place holders. It is
used only if every file listed in its dependency file still reads the same (system headers by
size and time, the rest by content); outputs are written back with this clone's paths.

CCACHE_DISABLE=1 turns it off, as it does the compiler cache (a precompiled header still gets
its checksum). Outputs live under XS_BUILD_CACHE (default ~/.cache/xs-build), which is kept
under XS_BUILD_CACHE_MAX bytes (default 4 GB) by dropping the entries used longest ago.
"""
import hashlib
import os
import shutil
import sys

SRC_MARK, BIN_MARK = "@XS_SRC@", "@XS_BIN@"


class Clone:
    def __init__(self, src, bin_):
        self.src, self.bin = src, bin_

    # The build folder lies inside the checkout: replace it first.
    def norm(self, text):
        return text.replace(self.bin, BIN_MARK).replace(self.src, SRC_MARK)

    def real(self, text):
        return text.replace(BIN_MARK, self.bin).replace(SRC_MARK, self.src)


def file_sha(path):
    h = hashlib.sha1()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def dep_list(text):
    """The files of a dependency file in make's form ("target: dep dep \\" over lines)."""
    return text.split(":", 1)[1].replace("\\\n", " ").split()


def signature(clone, deps, salt=""):
    h = hashlib.sha1(salt.encode())
    for d in sorted(set(deps)):
        path = d if os.path.isabs(d) else os.path.join(os.getcwd(), d)
        try:
            if path.startswith("/usr/"):
                st = os.stat(path)
                h.update(f"{d} {st.st_size} {st.st_mtime_ns}\n".encode())
            else:
                h.update(f"{clone.norm(d)} {file_sha(path)}\n".encode())
        except OSError:
            h.update(f"{clone.norm(d)} missing\n".encode())
    return h.hexdigest()


def cache_root():
    return os.environ.get("XS_BUILD_CACHE") or os.path.join(
        os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"), "xs-build")


def lookup(clone, folder, salt):
    """The entry of folder whose files all still read the same, or None."""
    if not os.path.isdir(folder):
        return None
    for sig in os.listdir(folder):
        entry = os.path.join(folder, sig)
        try:
            with open(os.path.join(entry, "deps")) as f:
                deps = [clone.real(d) for d in f.read().split("\n") if d]
        except OSError:
            continue
        if signature(clone, deps, salt) == sig:
            os.utime(entry)
            return entry
    return None


def store(clone, folder, deps, salt, files):
    """Keeps files ({name: (path, is_text)}) as an entry of folder."""
    os.makedirs(folder, exist_ok=True)
    import tempfile
    tmp = tempfile.mkdtemp(dir=folder, prefix=".")
    with open(os.path.join(tmp, "deps"), "w") as f:
        f.write(clone.norm("\n".join(deps)) + "\n")
    for name, (path, is_text) in files.items():
        if is_text:
            with open(path) as f, open(os.path.join(tmp, name), "w") as g:
                g.write(clone.norm(f.read()))
        else:
            shutil.copyfile(path, os.path.join(tmp, name))
    try:
        os.rename(tmp, os.path.join(folder, signature(clone, deps, salt)))
    except OSError:
        shutil.rmtree(tmp, ignore_errors=True)  # another build stored it meanwhile
    prune()


def restore(clone, entry, files):
    for name, (path, is_text) in files.items():
        if name == "src" and not os.path.exists(os.path.join(entry, name)):
            continue  # optional
        tmp = path + ".xs-tmp"
        if is_text:
            with open(os.path.join(entry, name)) as f, open(tmp, "w") as g:
                g.write(clone.real(f.read()))
        else:
            shutil.copyfile(os.path.join(entry, name), tmp)
        os.replace(tmp, path)


def prune():
    limit = int(os.environ.get("XS_BUILD_CACHE_MAX") or 4 << 30)
    entries, total = [], 0
    root = cache_root()
    for dirpath, dirnames, filenames in os.walk(root):
        if "deps" in filenames:
            size = sum(os.path.getsize(os.path.join(dirpath, n)) for n in filenames)
            entries.append((os.path.getmtime(dirpath), size, dirpath))
            total += size
            dirnames[:] = []
    for _, size, path in sorted(entries):
        if total <= limit:
            break
        shutil.rmtree(path, ignore_errors=True)
        total -= size


def key_of(clone, kind, program, args, files):
    key = hashlib.sha1(kind.encode())
    st = os.stat(program)
    key.update(f"{st.st_size} {st.st_mtime_ns}\n".encode())
    key.update(clone.norm("\n".join(args)).encode())
    for path in files:
        key.update(file_sha(path).encode())
    key = key.hexdigest()
    return os.path.join(cache_root(), kind, key[:2], key)


def option_values(args, *options):
    """The value after each of options in args (None where absent)."""
    found = dict.fromkeys(options)
    for prev, a in zip(args, args[1:]):
        if prev in found:
            found[prev] = a
    return [found[o] for o in options]


def run(argv):
    import subprocess
    return subprocess.call(argv)


def moc(clone, program, args):
    out, predefs = option_values(args, "-o", "--include")
    source = args[-1] if args else None
    if (os.environ.get("CCACHE_DISABLE") or not out or "--output-dep-file" not in args
            or not source or not os.path.isfile(source)):
        os.execv(program, [program] + args)
    inputs = [source] + ([predefs] if predefs and os.path.isfile(predefs) else [])
    # moc names the header by a path relative to its output ("../../../tools/x/X.h"): an output
    # of a build folder at another depth in the checkout (build/asan beside R) is another output.
    to_src = os.path.relpath(clone.src, os.path.dirname(os.path.abspath(out)))
    folder = key_of(clone, "moc", program, args + ["--xs-output-to-source=" + to_src], inputs)
    files = {"out": (out, True), "dep": (out + ".d", True)}
    entry = lookup(clone, folder, "")
    if entry:
        restore(clone, entry, files)
        return 0
    status = run([program] + args)
    if status == 0 and os.path.isfile(out + ".d"):
        try:
            with open(out + ".d") as f:
                store(clone, folder, dep_list(f.read()), "", files)
        except (OSError, IndexError, UnicodeDecodeError):
            pass  # a failed store only costs the next build a run of moc
    return status


def in_fixed_place(clone, folder, args):
    """args with the header's own source files (CMake writes them into the build folder)
    copied to a place under the cache that every clone of this machine shares, and the copy of
    the header itself (None if it was not among them). The files
    built with a header list its source files as dependencies, by the names it was built
    from: named in the clone that first built it, they would be missing in every other one,
    and the compiler cache would take none of those files from an earlier clone."""
    place = os.path.join(folder, "source")
    os.makedirs(place, exist_ok=True)
    fixed, header = [], None
    for a in args:
        path = a if os.path.isabs(a) else os.path.join(os.getcwd(), a)
        if path.startswith(clone.bin + "/") and path.endswith((".hxx", ".hxx.cxx")) and os.path.isfile(path):
            copy = os.path.join(place, os.path.basename(path))
            # Never rewritten: a header built from it earlier checks its time.
            if not os.path.exists(copy):
                tmp = copy + ".%d" % os.getpid()
                shutil.copyfile(path, tmp)
                os.replace(tmp, copy)
            a = copy
            if copy.endswith(".hxx"):
                header = copy
        fixed.append(a)
    return fixed, header


def pch(clone, program, args):
    out, dep = option_values(args, "-o", "-MF")
    if not out or not dep:
        os.execv(program, [program] + args)
    # Built with the headers inside it: a header taken from another clone names files there.
    args = args + ["-Xclang", "-fmodules-embed-all-files"]
    # The flags are part of the checksum: the same headers built otherwise are another header.
    salt = clone.norm("\n".join(args))
    inputs = [a for a in args if a.startswith(clone.src + "/") and os.path.isfile(a)]
    folder = key_of(clone, "pch-fixed-source2", program, args, inputs)
    files = {"pch": (out, False), "dep": (dep, True), "sum": (out + ".sum", True), "src": (out + ".src", True)}
    for old in (out + ".sum", out + ".src"):
        if os.path.exists(old):
            os.remove(old)
    use_cache = not os.environ.get("CCACHE_DISABLE")
    entry = lookup(clone, folder, salt) if use_cache else None
    if entry:
        restore(clone, entry, files)
        return 0
    build_args, header = in_fixed_place(clone, folder, args) if use_cache else (args, None)
    status = run([program] + build_args)
    # The header the files built with it include first (cmake/ccache-launch.sh reads it): the
    # copy it was built from, so that the compiler knows it as the one inside it.
    if status == 0 and header:
        with open(out + ".src", "w") as f:
            f.write(header + "\n")
    if status != 0 or not os.path.isfile(dep):
        return status
    try:
        with open(dep) as f:
            deps = dep_list(f.read())
        with open(out + ".sum", "w") as f:
            f.write(signature(clone, deps, salt) + "\n")
        if use_cache:
            if not os.path.isfile(out + ".src"):
                del files["src"]
            store(clone, folder, deps, salt, files)
    except (OSError, IndexError, UnicodeDecodeError):
        pass  # without a checksum the files built with it do not come from the cache
    return 0


def main():
    kind, src, bin_, program, args = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5:]
    clone = Clone(src.rstrip("/"), bin_.rstrip("/"))
    return {"moc": moc, "pch": pch}[kind](clone, program, args)


if __name__ == "__main__":
    sys.exit(main())
