#pragma once
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

// A localised-strings table: lines of "key" = "value"; with \" \\ \n \t escapes and
// // or /* */ comments. Bad lines are skipped; the parser never reads past its input.
class BundleStrings {
public:
    static BundleStrings parse(const QByteArray& bytes);
    static BundleStrings load(const QString& path);
    // The value, or dflt when the key is missing.
    QString value(const QString& key, const QString& dflt) const;
    bool contains(const QString& key) const { return m_map.contains(key); }
    int count() const { return (int)m_map.size(); }
    QStringList keys() const { return m_map.keys(); }
private:
    QHash<QString, QString> m_map;
};
