#include "shell/Texts.h"
#include <QStringDecoder>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <iconv.h>
#include "shell/Language.h"
#include "shell/SdkSeam.h"

namespace Texts {

// With the C library (UTF-8 and GB 18030 are what the SDK's records hold).
bool convert(const char* to, const char* from, const QByteArray& in, QByteArray* out) {
    iconv_t cd = iconv_open(to, from);
    if (cd == (iconv_t)-1) return false;
    out->clear();
    char* src = const_cast<char*>(in.constData());
    size_t left = (size_t)in.size();
    char buf[1024];
    bool ok = true;
    while (left > 0) {
        char* dst = buf;
        size_t room = sizeof buf;
        size_t r = iconv(cd, &src, &left, &dst, &room);
        out->append(buf, (qsizetype)(dst - buf));
        if (r == (size_t)-1 && errno != E2BIG) {
            ok = false;
            break;
        }
    }
    iconv_close(cd);
    return ok;
}

namespace {
// What the text table answers for a key it lacks; no table text is this.
const char kMissing[] = "\x01\x02missing";

// The loaded table's text, else the English one; nullopt when neither has the key. A table
// that is missing or incomplete so shows English, never a raw key.
std::optional<QString> TableText(const char* key) {
    const char* t = SdkSeam::TS(key, kMissing);
    if (t && std::strcmp(t, kMissing) != 0) return fromC(t);
    bool found = false;
    QString en = EnglishText(QString::fromUtf8(key), &found);
    if (found) return en;
    return std::nullopt;
}
} // namespace

QString text(const char* key) {
    if (!key) key = "";
    return TableText(key).value_or(QString::fromUtf8(key));
}

QString text(const char* key, const char* dflt) {
    if (!key) key = "";
    return TableText(key).value_or(fromC(dflt ? dflt : ""));
}

QString fromC(const char* text) {
    if (!text) {
        std::fprintf(stderr, "Error szStr is null!!!!!!!!!!\n");
        return QStringLiteral("");
    }
    return fromC(QByteArray(text));
}

QString fromC(const QByteArray& bytes) {
    if (bytes.isEmpty()) return QStringLiteral("");
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = utf8.decode(bytes);
    if (!utf8.hasError() && !s.isEmpty()) return s;
    QByteArray out;
    if (convert("UTF-8", "GB18030", bytes, &out)) return QString::fromUtf8(out);
    return QStringLiteral("");
}

} // namespace Texts
