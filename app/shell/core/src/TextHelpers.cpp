/*
 * Measures, matches, decodes and trims text, keeping no state between calls. The two length counts
 * weigh characters differently, one by a range of ideographs and the other by the bytes of each
 * UTF-16 unit, so they are not interchangeable.
 */
#include "shell/TextHelpers.h"
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>

namespace TextHelpers {

int getStringLength(const QString& text) {
    int n = 0;
    for (QChar c : text) n += (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) ? 2 : 1;
    return n;
}

int countLengthWithString(const QString& text) {
    int n = 0;
    for (QChar c : text) {
        ushort u = c.unicode();
        // Each non-zero byte of the unit counts, and the sum is halved rounding up: "abc" has 3
        // such bytes and gives 2, while U+4E2D has 2 and gives 1.
        n += ((u & 0xFF) != 0) + ((u >> 8) != 0);
    }
    return (n + 1) / 2;
}

bool isContainsString(const QString& haystack, const QString& needle) {
    // Without this a null needle would count as empty text, which every string contains.
    if (needle.isNull()) return false;
    return haystack.contains(needle);
}

int getResolutionByName(const QString& name) {
    // Entry 13 keeps its trailing blank, as the devices' list has it.
    static const char* kNames[] = {"D1",   "HD1",    "BCIF", "CIF",   "QCIF",  "VGA",   "QVGA",
                                   "SVCD", "QQVGA",  "ND1",  "650TVL", "720P", "1_3M",  "UXGA ",
                                   "1080P", "WUXGA", "2_5M", "3M",    "5M"};
    // The answer is the position in the table, so "1080P" gives 14 and reordering the entries
    // changes results; the match is exact, case included.
    for (int i = 0; i < (int)(sizeof kNames / sizeof kNames[0]); ++i)
        if (name == QLatin1String(kNames[i])) return i;
    return -1;
}

QRectF getStringRect(const QString& text) {
    QFont f = QGuiApplication::font();
    f.setPointSizeF(25);
    QFontMetricsF fm(f);
    return fm.boundingRect(QRectF(0, 0, 3.0e38, 3.0e38), Qt::TextWordWrap, text);
}

} // namespace TextHelpers

namespace TextHelpers {

QString htmlUnescape(const QString& text) {
    if (!text.contains(QLatin1Char('&'))) return text;
    static const struct {
        const char* name;
        char16_t ch;
    } kNamed[] = {{"amp", u'&'}, {"lt", u'<'}, {"gt", u'>'}, {"quot", u'"'}, {"apos", u'\''}, {"nbsp", 0xA0}};
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        QChar c = text[i];
        qsizetype semi = c == u'&' ? text.indexOf(QLatin1Char(';'), i + 1) : -1;
        // An ampersand with no semicolon within the next 10 characters is ordinary text and is
        // kept.
        if (semi < 0 || semi - i > 10) {
            out += c;
            continue;
        }
        QStringView ent = QStringView(text).mid(i + 1, semi - i - 1);
        bool done = false;
        if (ent.startsWith(u'#')) {
            bool ok = false;
            // Both number forms are read here: "&#65;" and "&#x41;" each give A.
            uint code = (ent.size() > 1 && (ent[1] == u'x' || ent[1] == u'X')) ? ent.mid(2).toUInt(&ok, 16)
                                                                                 : ent.mid(1).toUInt(&ok, 10);
            // Zero, surrogate halves and values above the Unicode range are not characters, so
            // such an entity stays as written.
            if (ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
                char32_t cp = code;
                out += QString::fromUcs4(&cp, 1);
                done = true;
            }
        } else {
            for (const auto& n : kNamed)
                if (ent == QLatin1String(n.name)) {
                    out += QChar(n.ch);
                    done = true;
                    break;
                }
        }
        // Jumping to the semicolon keeps decoded text from being scanned again: "&amp;lt;" becomes
        // "&lt;", not "<".
        if (done)
            i = semi;
        else
            out += c;
    }
    return out;
}

QByteArray utf8Fit(const QString& text, int maxBytes) {
    QByteArray b = text.toUtf8();
    if (maxBytes <= 0) return QByteArray();
    if (b.size() <= maxBytes) return b;
    // b[n] is the first byte dropped, and it exists because b is longer than maxBytes. For two
    // 3-byte characters and a limit of 4, n backs off from 4 to 3 and one whole character remains.
    int n = maxBytes;
    // Back off continuation bytes so the cut falls before a lead byte.
    while (n > 0 && ((unsigned char)b[n] & 0xC0) == 0x80) --n;
    return b.left(n);
}

} // namespace TextHelpers
