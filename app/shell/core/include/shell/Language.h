#pragma once
#include <QLocale>
#include <QString>
#include <QStringList>

// The phone's ordered preferred languages ("zh-Hans-CN", "en-US" ...). The desktop reads
// the stored "AppleLanguages" list first, then the system locale; tests set their own.
class ILanguageSource {
public:
    virtual ~ILanguageSource() {}
    virtual QStringList preferredLanguages() = 0;
};
ILanguageSource* LanguageSource();
// A desktop's language identifiers (QLocale::uiLanguages(): "zh-CN", "zh-Hans-CN", "zh" ...) in
// the phone's form: Chinese always names its script ("zh-Hans-CN", "zh-Hant-TW"), so a
// simplified or traditional Chinese desktop is told apart as a phone tells it. Others stay.
QStringList PhoneLanguageIdentifiers(const QStringList& desktop);
void SetLanguageSource(ILanguageSource* src); // null restores the default

// The application's language code: "en", "zh_CN", "zh_TW", "ko_KR" or "sp".
QString CurrentAppLanguage();
// The locale of that language (en_US, zh_CN, zh_TW, ko_KR, es_419): month and week-day names of
// calendars and dates follow the language chosen, not the machine's.
QLocale AppLocale();
// The locale of a language code (as AppLocale for the application's).
QLocale LanguageLocale(const QString& code);
// The text-table file of a language code (falls back to en.txt when missing), as a real file
// the SDK can open (AppPaths::realFile).
QString LanguageTableFile(const QString& code);
// Loads the language table into the SDK's text table; the code it loaded.
QString LoadLanguageTable();
// The toolkit's own words (file dialog, standard buttons, edit menus) in the language of code:
// the toolkit's translation of it installed in place of the one installed before (none for
// English, or when the system has none for it). The file loaded, or an empty text.
QString InstallToolkitTranslations(const QString& code);
// The English table (en.txt of the resources), read once: what a key missing from the loaded
// table shows instead of the key. found is false when English lacks the key too.
QString EnglishText(const QString& key, bool* found);
// Key/value lines "key=value" of a text-table file, with the SDK's escapes (\n, \t, \r).
QList<QPair<QString, QString>> ReadTextTable(const QString& file);
// The languages the general settings offer, as language codes ("en", "zh_CN", ...).
QStringList OfferedLanguageCodes();

class LanguageTools {
public:
    // The folder of the bundle's strings for the application's language (CurrentAppLanguage):
    // "en", "zh-Hans-CN", "zh-Hant-TW" or "ko-KR".
    static QString bundleFolder();
    // A text of the bundle's strings in the application's language (the key when it has none).
    static QString ZQLocalizedString(const QString& key);
    static QString getIOSSystemCurrentLanguage();
    static QStringList getIOSSystemSupportLanguage();
    static QString getPreferredLanguage();
    static bool checkSystemCurrentLanguageIsEnglish();
    static bool checkSystemCurrentLanguageIsSimplifiedChinese();
    static bool checkSystemCurrentLanguageIsTraditionalChinese();
    static bool checkSystemCurrentLaguageIsChinese();
    static bool SystemCurrentLanguageNotChinese();
    // The same look-up as ZQLocalizedString.
    static QString setLocalizedString(const QString& key);
    // Strings of one folder "<name>.lproj/Localizable.strings" of the resources; a missing
    // key gives the key itself.
    static QString lookupInFolder(const QString& folder, const QString& key);
};
