/*
 * Decides the application's language code and selects the texts that go with it. A stored setting
 * wins; without one, or with "auto", the first preferred identifier from a replaceable source is
 * mapped to a code. LoadLanguageTable applies the code to the SDK's table and to Qt's translator,
 * while bundle lookups work it out again on each call. The system-language checks of LanguageTools
 * ignore the stored code and look at the raw identifier.
 */
#include "shell/Language.h"
#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>
#include <map>
#include "shell/AppPaths.h"
#include "shell/BundleStrings.h"
#include "shell/SdkSeam.h"
#include "shell/SettingsStore.h"
#include "shell/TextHelpers.h"

namespace {

class DefaultLanguageSource : public ILanguageSource {
public:
    QStringList preferredLanguages() override {
        QVariant stored = SettingsStore::standard().value(QLatin1String(SettingKeys::kPreferredLanguages));
        // An empty stored list counts as not set, so the desktop's languages are used.
        if (stored.isValid() && !stored.toStringList().isEmpty()) return stored.toStringList();
        return PhoneLanguageIdentifiers(QLocale::system().uiLanguages());
    }
};

ILanguageSource* g_source = nullptr;

QString Current() {
    QStringList l = LanguageSource()->preferredLanguages();
    return l.isEmpty() ? QString() : l.first();
}

// Holds each bundle file once loaded, keyed by full path, for the life of the process. Changes to
// a file on disk are therefore not picked up.
std::map<QString, BundleStrings>& Cache() {
    static std::map<QString, BundleStrings> c;
    return c;
}

} // namespace

// Rewrites Chinese identifiers to the script-first form that CurrentAppLanguage looks for: "zh_TW"
// becomes "zh-Hant-TW". Other identifiers pass through unchanged, and the order of preference is
// kept.
QStringList PhoneLanguageIdentifiers(const QStringList& desktop) {
    QStringList out;
    for (const QString& id : desktop) {
        QString phone = id;
        const QLocale loc(QString(id).replace(u'_', u'-'));
        if (loc.language() == QLocale::Chinese) {
            // "zh" alone or with a region only: the region's usual script, as Qt resolves it.
            const bool traditional = loc.script() == QLocale::TraditionalChineseScript;
            phone = traditional ? QStringLiteral("zh-Hant") : QStringLiteral("zh-Hans");
            if (loc.territory() != QLocale::AnyTerritory) phone += u'-' + QLocale::territoryToCode(loc.territory());
        }
        // Two desktop spellings can end up as the same identifier; only the first is kept.
        if (!out.contains(phone)) out << phone;
    }
    return out;
}

ILanguageSource* LanguageSource() {
    static DefaultLanguageSource d;
    return g_source ? g_source : &d;
}
// The source is not owned or deleted here, so it must outlive its use. Null brings back the
// default source.
void SetLanguageSource(ILanguageSource* src) { g_source = src; }

QString CurrentAppLanguage() {
    QString stored = SettingsStore::standard().string(QLatin1String(SettingKeys::kLanguage));
    if (!stored.isEmpty() && stored != u"auto") {
        if (stored == u"english") return QStringLiteral("en");
        if (stored == u"zh_cn") return QStringLiteral("zh_CN");
        if (stored == u"zh_tw") return QStringLiteral("zh_TW");
        if (stored == u"ko_kr") return QStringLiteral("ko_KR");
        // A stored value that is not recognised gives English; the system's language is not
        // consulted.
        return QStringLiteral("en");
    }
    QString cur = Current();
    using TextHelpers::isContainsString;
    if (isContainsString(cur, QStringLiteral("zh-Hans"))) return QStringLiteral("zh_CN");
    if (isContainsString(cur, QStringLiteral("zh-Hant"))) return QStringLiteral("zh_TW");
    if (isContainsString(cur, QStringLiteral("ko-"))) return QStringLiteral("ko_KR");
    // Only these Spanish identifiers lead to "sp". Others, such as "es-ES", end at the English
    // default.
    if (isContainsString(cur, QStringLiteral("es-CN")) || isContainsString(cur, QStringLiteral("es-419")) ||
        isContainsString(cur, QStringLiteral("es-MX")))
        return QStringLiteral("sp");
    return QStringLiteral("en");
}

QLocale AppLocale() { return LanguageLocale(CurrentAppLanguage()); }

QLocale LanguageLocale(const QString& code) {
    if (code == QLatin1String("zh_CN")) return QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
    if (code == QLatin1String("zh_TW")) return QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan);
    if (code == QLatin1String("ko_KR")) return QLocale(QLocale::Korean, QLocale::SouthKorea);
    // "sp" is this application's own code, not a Qt locale name, so it has to be mapped by hand.
    if (code == QLatin1String("sp")) return QLocale(QLocale::Spanish, QLocale::LatinAmerica);
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

QString LanguageTableFile(const QString& code) {
    QString p = AppPaths::resources() + QStringLiteral("/lang/") + code + QStringLiteral(".txt");
    // A code without a table of its own falls back to the English table.
    if (!QFile::exists(p)) p = AppPaths::resources() + QStringLiteral("/lang/en.txt");
    // The SDK opens the table by path: a real file, not one of the compiled-in resources.
    return AppPaths::realFile(p);
}

// Reads "key=value" rows in file order and keeps duplicate keys. A file that cannot be opened
// gives an empty list.
QList<QPair<QString, QString>> ReadTextTable(const QString& file) {
    QList<QPair<QString, QString>> rows;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return rows;
    for (QByteArray line : f.readAll().split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        // The first "=" splits the line, so "a=b=c" has key "a" and value "b=c". Lines without one
        // are skipped.
        const qsizetype eq = line.indexOf('=');
        if (eq < 0) continue;
        const QByteArray raw = line.mid(eq + 1);
        QByteArray v;
        for (qsizetype i = 0; i < raw.size(); ++i) {
            if (raw[i] == '\\' && i + 1 < raw.size()) {
                const char n = raw[++i];
                // An unknown escape yields the character itself, so a doubled backslash becomes
                // one. A lone backslash at the end of the line is kept.
                v += n == 'n' ? '\n' : n == 't' ? '\t' : n == 'r' ? '\r' : n;
            } else {
                v += raw[i];
            }
        }
        rows.append({QString::fromUtf8(line.left(eq)), QString::fromUtf8(v)});
    }
    return rows;
}

QString EnglishText(const QString& key, bool* found) {
    // Read once: the resources do not change while the application runs.
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        // When a key occurs twice, the later row replaces the earlier one.
        for (const auto& [k, v] : ReadTextTable(AppPaths::resources() + QStringLiteral("/lang/en.txt"))) t.insert(k, v);
        return t;
    }();
    auto it = table.find(key);
    // Lets a caller tell a missing key from one whose text is empty.
    if (found) *found = it != table.end();
    return it == table.end() ? QString() : *it;
}

QStringList OfferedLanguageCodes() {
    // CurrentAppLanguage can also return "sp" from the preferred languages, but it is not among
    // the codes offered.
    return {QStringLiteral("en"), QStringLiteral("zh_CN"), QStringLiteral("zh_TW"), QStringLiteral("ko_KR")};
}

QString LoadLanguageTable() {
    QString code = CurrentAppLanguage();
    // The temporary byte array lives until the end of this statement, so the path pointer is good
    // only during the call.
    SdkSeam::InitLanguage(LanguageTableFile(code).toLocal8Bit().constData());
    InstallToolkitTranslations(code);
    return code;
}

QString InstallToolkitTranslations(const QString& code) {
    // The translator is a child of the application object and can be deleted along with it.
    // QPointer turns null then, so the next call does not touch a dead object.
    static QPointer<QTranslator> installed;
    if (installed) {
        // The old translator goes first, so translators do not pile up and a switch to English
        // leaves none installed.
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    // Qt's built-in texts are already English, so that code needs no translator.
    if (!QCoreApplication::instance() || code == QLatin1String("en")) return QString();
    auto* t = new QTranslator(QCoreApplication::instance());
    if (!t->load(LanguageLocale(code), QStringLiteral("qtbase"), QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete t;
        return QString();
    }
    QCoreApplication::installTranslator(t);
    installed = t;
    return t->filePath();
}

QString LanguageTools::lookupInFolder(const QString& folder, const QString& key) {
    auto& cache = Cache();
    QString path = AppPaths::resources() + QStringLiteral("/lproj/") + folder + QStringLiteral(".lproj/Localizable.strings");
    auto it = cache.find(path);
    if (it == cache.end()) it = cache.emplace(path, BundleStrings::load(path)).first;
    // The key doubles as the default text.
    return it->second.value(key, key);
}

QString LanguageTools::bundleFolder() {
    const QString code = CurrentAppLanguage();
    if (code == QLatin1String("zh_CN")) return QStringLiteral("zh-Hans-CN");
    if (code == QLatin1String("zh_TW")) return QStringLiteral("zh-Hant-TW");
    if (code == QLatin1String("ko_KR")) return QStringLiteral("ko-KR");
    // Codes without a branch above, "sp" among them, use the English strings.
    return QStringLiteral("en");
}

// The bundle's strings speak the application's language, as the text tables do: taken by the
// desktop's language instead, an alert built from them spoke English (or simplified Chinese)
// in a traditional Chinese application, beside its own buttons from the tables.
QString LanguageTools::ZQLocalizedString(const QString& key) { return lookupInFolder(bundleFolder(), key); }

QString LanguageTools::getIOSSystemCurrentLanguage() { return Current(); }
QStringList LanguageTools::getIOSSystemSupportLanguage() { return LanguageSource()->preferredLanguages(); }
QString LanguageTools::getPreferredLanguage() { return Current(); }

bool LanguageTools::checkSystemCurrentLanguageIsEnglish() { return Current() == u"en-CN"; }

bool LanguageTools::checkSystemCurrentLanguageIsSimplifiedChinese() {
    QString c = Current();
    return c == u"zh-Hans" || c == u"zh-Hans-CN" || c == u"da-CN";
}

bool LanguageTools::checkSystemCurrentLanguageIsTraditionalChinese() {
    QString c = Current();
    return c == u"zh-Hant" || c == u"zh-Hans-TW" || c == u"zh-Hant-CN" || c == u"zh-TW" || c == u"zh-HK";
}

bool LanguageTools::checkSystemCurrentLaguageIsChinese() {
    return checkSystemCurrentLanguageIsSimplifiedChinese() || checkSystemCurrentLanguageIsTraditionalChinese();
}

bool LanguageTools::SystemCurrentLanguageNotChinese() { return !checkSystemCurrentLaguageIsChinese(); }

// One rule for every text of the bundle's strings.
QString LanguageTools::setLocalizedString(const QString& key) { return ZQLocalizedString(key); }
