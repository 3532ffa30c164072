#!/usr/bin/env python3
"""include_check_test.py CHECK_SCRIPT: the include check reports a source that uses a name only
the shared precompiled header gives it, and nothing else. Each case is one source over a small
stand-in for the system headers, in a compile database of its own."""
import json
import os
import subprocess
import sys
import tempfile

SYSTEM = {
    # A Qt-like tree: class headers that forward to lower-case files.
    "qt/QtCore/QCoreApplication": '#include "qcoreapplication.h"\n',
    "qt/QtCore/qcoreapplication.h": "#include <QtCore/qobject.h>\n"
                                    "class Q_CORE_EXPORT QCoreApplication : public QObject {\n"
                                    "public: static void processEvents();\n};\n",
    "qt/QtCore/QObject": '#include "qobject.h"\n',
    "qt/QtCore/qobject.h": "#include <QtCore/qglobal.h>\nclass QCoreApplication;\n"
                           "class Q_CORE_EXPORT QObject {\n  friend class QThreadData;\n};\n"
                           "template <class T> T qobject_cast(QObject *o);\n",
    "qt/QtCore/qglobal.h": "#define Q_CORE_EXPORT\n#define qDebug QMessageLogger().debug\n"
                           "QT_FORWARD_DECLARE_CLASS(QTextStream)\n"
                           "typedef struct { int w; } QPairLike;\n",
    "qt/QtWidgets/QLabel": '#include "qlabel.h"\n',
    "qt/QtWidgets/qlabel.h": "#include <QtCore/qobject.h>\n"
                             "// class QTimer is used by the label's blink\n"
                             "class QLabel : public QObject { friend class QTimer; void f() { QTimerCall(); } };\n",
    "qt/QtCore/QTimer": '#include "qtimer.h"\n',
    "qt/QtCore/qtimer.h": "class QTimer {};\n",
    # Includes for other systems or for compatibility only: not read here.
    "qt/QtCore/QThread": '#include "qthread.h"\n',
    "qt/QtCore/qthread.h": "#if defined(Q_OS_ANDROID) || defined(Q_CLANG_QDOC)\n#include <QtCore/qtimer.h>\n"
                           "#elif defined(Q_OS_UNIX)\n#include <QtCore/qpointer.h>\n#endif\n"
                           "#ifdef QT_INCLUDE_COMPAT\n#  include <QtCore/\\\nQCoreApplication>\n#else\n"
                           "#include <QtCore/qglobal.h>\n#endif\n/* #include <QtWidgets/qlabel.h> */\nclass QThread {};\n",
    "qt/QtCore/QPointer": '#include "qpointer.h"\n',
    "qt/QtCore/qpointer.h": "template <class T>\nclass QPointer\n{\n};\n"
                            "class Q_CORE_EXPORT QFile\n#ifndef QT_NO_QOBJECT\n  : public QObject\n#endif\n{\n};\n"
                            "class QT6_ONLY(Q_CORE_EXPORT) QDebug : public QIODeviceBase {};\n",
    # A standard library and gtest stand-in.
    "std/vector": "namespace std { template <class T> class vector {}; }\n",
    "std/thread": "namespace std { class thread {}; }\n",
    "std/wrap/stdlib.h": "#include_next <stdlib.h>\n",
    "std/stdlib.h": "namespace std { using ::malloc; }\n",
    "gtest/gtest/gtest.h": "#define TEST(a, b) void a##b()\n#define EXPECT_EQ(a, b)\n"
                           "namespace testing { class Test {}; }\n",
}

# (name, source, project headers, reported names or [] when nothing is reported)
CASES = [
    ("class definitions as the headers write them", "#include <QPointer>\nQPointer<QFile> p; QDebug d;\n", {}, []),
    ("includes for other systems or in comments", "#include <QThread>\nQThread t; QTimer u; QCoreApplication* a; QLabel* l;\n", {}, ["QCoreApplication", "QLabel", "QTimer"]),
    ("includes of a branch that may be taken", "#include <QThread>\nQThread t; QPointer<int> p; QPairLike q;\n", {}, []),
    ("a Qt class with its own include", "#include <QCoreApplication>\nvoid f() { QCoreApplication::processEvents(); }\n", {}, []),
    ("a Qt class declared ahead, passed on through pointers and references", "#include <QLabel>\nvoid f(QCoreApplication* a, const QCoreApplication &b);\n"
     "void g(QCoreApplication*) {}\nQCoreApplication* X::make() { return nullptr; }\nvoid h(QCoreApplication* e) { g(e); }\n"
     "void i(QLabel* e) { e->show(); }\n", {}, []),
    ("a Qt class declared ahead, reached through a pointer", "#include <QLabel>\nvoid f(QCoreApplication* a) { if (a) { a->quit(); } }\n", {}, ["QCoreApplication"]),
    ("a Qt class declared ahead, a variable reached later in its block", "#include <QLabel>\nvoid f() { QCoreApplication* a = g(); if (x) { y(); } a->quit(); }\n", {}, ["QCoreApplication"]),
    ("a Qt class declared ahead, a pointer as a template argument or cast", "#include <QLabel>\nvoid f(QObject* o) { o->findChild<QCoreApplication*>(); }\n", {}, ["QCoreApplication"]),
    ("a Qt class an included header declares ahead, used whole", "#include <QLabel>\nvoid f() { QCoreApplication::processEvents(); }\n", {}, ["QCoreApplication"]),
    ("a Qt class the source declares ahead itself", "class QTimer;\nvoid f(QTimer* t);\n", {}, []),
    ("a Qt class named only as a friend or in a comment", "#include <QLabel>\nvoid f() { QTimer t; }\n", {}, ["QTimer"]),
    ("a Qt class named nowhere", "#include <QObject>\nvoid f() { QSettings s; }\n", {}, ["QSettings"]),
    ("a Qt class through a project header", '#include "own.h"\nvoid f() { QTimer t; }\n', {"own.h": "#include <QTimer>\n"}, []),
    ("a Qt function and macro", "#include <QObject>\nvoid f(QObject* o) { qobject_cast<QObject*>(o); qDebug(); }\n", {}, []),
    ("a Qt function without its header", "void f() { qDebug(); }\n", {}, ["qDebug"]),
    ("a typedef of a struct, and a class a macro only declares ahead", "#include <QObject>\nvoid f(QTextStream*, QPairLike) {}\nQTextStream s;\n", {}, ["QTextStream"]),
    ("names in comments and texts", '// QSettings\nconst char* t = "QSettings std::thread";\n', {}, []),
    ("a name the source declares itself", "enum { QCIF = 4 };\nclass QLocalThing {};\nint v = QCIF;\n", {}, []),
    ("a function the source defines itself", "static void qHelper() {}\nvoid f() { qHelper(); }\n", {}, []),
    ("a standard name with its header", "#include <vector>\nstd::vector<int> v;\n", {}, []),
    ("a standard name without", "#include <vector>\nstd::thread t;\n", {}, ["thread"]),
    ("a standard name through include_next", "#include <stdlib.h>\nvoid* p = std::malloc(1);\n", {}, []),
    ("gtest without its header", "TEST(A, B) { EXPECT_EQ(1, 1); }\n", {}, ["EXPECT_EQ", "TEST"]),
    ("gtest with it, and testing::", "#include <gtest/gtest.h>\nTEST(QSuite, B) { EXPECT_EQ(1, 1); }\nclass T : public testing::Test {};\n", {}, []),
]


def main():
    script = sys.argv[1]
    failures = 0
    with tempfile.TemporaryDirectory() as t:
        for rel, text in SYSTEM.items():
            path = os.path.join(t, "sys", rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        sysdir = os.path.join(t, "sys")
        for i, (name, source, headers, want) in enumerate(CASES):
            root = os.path.join(t, f"case{i}")
            os.makedirs(os.path.join(root, "src"))
            for rel, text in headers.items():
                with open(os.path.join(root, "src", rel), "w") as f:
                    f.write(text)
            src = os.path.join(root, "src", "s.cpp")
            with open(src, "w") as f:
                f.write(source)
            includes = " ".join(f"-isystem {sysdir}/{d}" for d in
                                ("qt/QtCore", "qt/QtWidgets", "qt", "std/wrap", "std", "gtest"))
            # The compiler named here does not exist: no include folder of the machine's joins in.
            entries = [{"directory": root, "file": src,
                        "command": f"no-such-compiler++ {includes} -Xclang -include-pch -Xclang "
                                   f"{root}/CMakeFiles/xs_pch_qt_test.dir/cmake_pch.hxx.pch -c {src}"},
                       # Built without a shared precompiled header: never read.
                       {"directory": root, "file": src + ".other.cpp",
                        "command": f"no-such-compiler++ -c {src}.other.cpp"}]
            db = os.path.join(root, "compile_commands.json")
            with open(db, "w") as f:
                json.dump(entries, f)
            r = subprocess.run([sys.executable, script, db, "--root", root], capture_output=True, text=True)
            reported = []
            for line in r.stdout.splitlines():
                if line.startswith("src/s.cpp: uses "):
                    reported = line[len("src/s.cpp: uses "):].split(" without")[0].split(", ")
            ok = sorted(reported) == sorted(want) and r.returncode == (1 if want else 0)
            if not ok:
                failures += 1
                print(f"FAIL {name}: reported {reported} (exit {r.returncode}), wanted {want}\n{r.stdout}{r.stderr}")
    print(f"{len(CASES) - failures}/{len(CASES)} cases")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
