#!/usr/bin/env python3
"""moc-cache.py SRC BIN MOC ARGS...: runs Qt's moc for AUTOMOC, reusing an earlier output when
nothing it read has changed. moc reads some 900 headers for each class it processes (about a
second each time), and a fresh clone would otherwise run it for every class again.

An output is looked up by the moc program, the arguments, the header and the predefined-macro
file moc reads, with the paths of this checkout (SRC) and of its build folder (BIN) replaced by
place holders, so a clone at another path finds it. It is used only if every file moc listed in
its dependency file still reads the same (system headers by size and time, the rest by
content); the output and the dependency file are written back with this clone's paths.

CCACHE_DISABLE=1 turns it off, as it does the compiler cache. Outputs live under XS_MOC_CACHE
(default ~/.cache/xs-moc).
"""
import hashlib
import os
import sys

SRC_MARK, BIN_MARK = "@XS_SRC@", "@XS_BIN@"


def main():
    src, bin_, moc, args = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    out = predefs = None
    for prev, a in zip(args, args[1:]):
        if prev == "-o":
            out = a
        elif prev == "--include":
            predefs = a
    source = args[-1] if args else None
    if (os.environ.get("CCACHE_DISABLE") or not out or "--output-dep-file" not in args
            or not source or not os.path.isfile(source)):
        os.execv(moc, [moc] + args)

    # The build folder lies inside the checkout: replace it first.
    def norm(text):
        return text.replace(bin_, BIN_MARK).replace(src, SRC_MARK)

    def real(text):
        return text.replace(BIN_MARK, bin_).replace(SRC_MARK, src)

    def file_sha(path):
        with open(path, "rb") as f:
            return hashlib.sha1(f.read()).hexdigest()

    def signature(deps):
        h = hashlib.sha1()
        for d in deps:
            try:
                if d.startswith("/usr/"):
                    st = os.stat(d)
                    h.update(f"{norm(d)} {st.st_size} {st.st_mtime_ns}\n".encode())
                else:
                    h.update(f"{norm(d)} {file_sha(d)}\n".encode())
            except OSError:
                h.update(f"{norm(d)} missing\n".encode())
        return h.hexdigest()

    st = os.stat(moc)
    key = hashlib.sha1()
    key.update(f"{st.st_size} {st.st_mtime_ns}\n".encode())
    key.update(norm("\n".join(args)).encode())
    key.update(file_sha(source).encode())
    if predefs and os.path.isfile(predefs):
        key.update(file_sha(predefs).encode())
    key = key.hexdigest()
    cache = os.environ.get("XS_MOC_CACHE") or os.path.join(
        os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"), "xs-moc")
    folder = os.path.join(cache, key[:2], key)

    def put(path, text):
        tmp = path + ".xs-tmp"
        with open(tmp, "w") as f:
            f.write(text)
        os.replace(tmp, path)

    # Each entry is named by the signature of the files moc read when it was stored.
    if os.path.isdir(folder):
        for sig in os.listdir(folder):
            entry = os.path.join(folder, sig)
            try:
                with open(os.path.join(entry, "deps")) as f:
                    deps = [real(d) for d in f.read().split("\n") if d]
                if signature(deps) != sig:
                    continue
                with open(os.path.join(entry, "out")) as f:
                    text = real(f.read())
                with open(os.path.join(entry, "dep")) as f:
                    dep = real(f.read())
            except OSError:
                continue
            put(out, text)
            put(out + ".d", dep)
            return 0

    import subprocess
    import tempfile
    status = subprocess.call([moc] + args)
    if status != 0 or not os.path.isfile(out + ".d"):
        return status
    try:
        with open(out + ".d") as f:
            dep = f.read()
        with open(out) as f:
            text = f.read()
        # make's form: "target: dep dep \" over several lines.
        deps = dep.split(":", 1)[1].replace("\\\n", " ").split()
        os.makedirs(folder, exist_ok=True)
        tmp = tempfile.mkdtemp(dir=folder)
        with open(os.path.join(tmp, "deps"), "w") as f:
            f.write(norm("\n".join(deps)) + "\n")
        with open(os.path.join(tmp, "out"), "w") as f:
            f.write(norm(text))
        with open(os.path.join(tmp, "dep"), "w") as f:
            f.write(norm(dep))
        try:
            os.rename(tmp, os.path.join(folder, signature(deps)))
        except OSError:
            # Another build stored the same entry meanwhile.
            for name in ("deps", "out", "dep"):
                os.remove(os.path.join(tmp, name))
            os.rmdir(tmp)
    except (OSError, IndexError, UnicodeDecodeError):
        pass  # a failed store only costs the next build a run of moc
    return 0


if __name__ == "__main__":
    sys.exit(main())
