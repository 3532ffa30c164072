/*
 * Reads a table of entries such as "key" = "value"; into a map and looks texts up in it. load
 * hands the whole file to parse, which walks the bytes once through a Reader; its index i is the
 * one position all the steps share and move. An entry that doesn't fit the form is dropped and
 * parsing resumes at the point where skipLine stops.
 */
#include "shell/BundleStrings.h"
#include <QFile>

namespace {

struct Reader {
    const QByteArray& b;
    qsizetype i = 0;
    bool done() const { return i >= b.size(); }
    void skipSpaceAndComments() {
        while (!done()) {
            char c = b[i];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                ++i;
            } else if (c == '/' && i + 1 < b.size() && b[i + 1] == '/') {
                while (!done() && b[i] != '\n') ++i;
            } else if (c == '/' && i + 1 < b.size() && b[i + 1] == '*') {
                qsizetype end = b.indexOf("*/", i + 2);
                // A block comment that is never closed swallows the rest of the input.
                i = end < 0 ? b.size() : end + 2;
            } else {
                break;
            }
        }
    }
    // A quoted text at i; false (and i moved to the next line) when there is none.
    bool quoted(QByteArray* out) {
        if (done() || b[i] != '"') return false;
        ++i;
        out->clear();
        while (!done()) {
            char c = b[i++];
            if (c == '"') return true;
            if (c == '\\' && !done()) {
                char e = b[i++];
                // Besides n, t and r, an escaped character stands for itself, which is how a quote
                // or a backslash gets into a text.
                out->append(e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e);
            } else {
                out->append(c);
            }
        }
        // An unclosed quote has used up all the input, so parse drops the entry and ends.
        return false;
    }
    void skipLine() {
        while (!done() && b[i] != '\n' && b[i] != ';') ++i;
        if (!done()) ++i;
    }
};

} // namespace

BundleStrings BundleStrings::parse(const QByteArray& bytes) {
    BundleStrings s;
    Reader r{bytes};
    while (true) {
        r.skipSpaceAndComments();
        if (r.done()) break;
        qsizetype start = r.i;
        QByteArray key, value;
        bool ok = r.quoted(&key);
        if (ok) {
            r.skipSpaceAndComments();
            ok = !r.done() && bytes[r.i] == '=';
            if (ok) {
                ++r.i;
                r.skipSpaceAndComments();
                ok = r.quoted(&value);
            }
            if (ok) {
                r.skipSpaceAndComments();
                if (!r.done() && bytes[r.i] == ';') ++r.i;
                QString k = QString::fromUtf8(key);
                // The first of several entries with the same key wins.
                if (!s.m_map.contains(k)) s.m_map.insert(k, QString::fromUtf8(value));
                continue;
            }
        }
        if (r.i == start) ++r.i; // always move on
        r.skipLine();
    }
    return s;
}

BundleStrings BundleStrings::load(const QString& path) {
    QFile f(path);
    // A file over 4 MiB gives an empty table, just like one that can't be opened.
    if (!f.open(QIODevice::ReadOnly) || f.size() > 4 * 1024 * 1024) return BundleStrings();
    return parse(f.readAll());
}

QString BundleStrings::value(const QString& key, const QString& dflt) const {
    auto it = m_map.find(key);
    return it == m_map.end() ? dflt : *it;
}
