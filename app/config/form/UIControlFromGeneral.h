#pragma once
#include <QList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include "form/ConfigMode.h"

// Turns form description entries ("Title", "DetailTitle", "style", "showArray", "strvalues",
// "intValues", "intValueType", "MainValue", "MaxValue") into row models with their controls.
class UIControlFromGeneral {
public:
    // The form descriptions shipped with the application: eight property lists by file name,
    // each a dictionary of control keys to entries. One instance for the process; each file is
    // read at most once.
    static UIControlFromGeneral* getInstance();
    static const QStringList& plistNames();

    QString plistKey() const { return m_plistKey; }
    void setPlistKey(const QString& k) { m_plistKey = k; }
    // The dictionary of the file named by plistKey(); empty when the name is not one of the
    // eight or the file is missing.
    QVariantMap getUIControlDic();
    // The entry of key in the current file when its "DeviceType" is 0 or missing; else empty.
    QVariantMap getUIControlWithString(const QString& key);
    QVariantMap controlDic() const { return m_controlDic; }

    // A row model made from entry (controls sized to the screen width), appended to list;
    // an empty entry appends nothing. The models belong to owner.
    QList<ConfigMode*>& addDataArray(const QVariantMap& entry, QList<ConfigMode*>& list, QObject* owner = nullptr);
    // Appends an empty placeholder row.
    QList<ConfigMode*>& addDataArrayToArray(QList<ConfigMode*>& list, QObject* owner = nullptr);
    static int getStyleWithString(const QString& name) { return ConfigStyleFromText(name); }
    // Texts translated; a list holding anything else comes back unchanged.
    static QVariantList createArrayWithArray(const QVariant& list);
    static int getIntValueType(const QVariant& v) { return v.isValid() && !v.isNull() ? v.toInt() : 10; }

    // Rows are models or sections (lists of models); the first model titled any of titles.
    static ConfigMode* getControlUI(const QStringList& titles, const QVariantList& rows);
    static ConfigMode* checkTitleKey(const QString& title, const QVariantList& rows) {
        return getControlUI(QStringList{title}, rows);
    }

    UICommboxCloseControl* comboxControl() const { return m_comboxControl; }
    void setComboxControl(UICommboxCloseControl* c) { m_comboxControl = c; }

    // Tests start from empty caches.
    void resetCaches();

private:
    UIControlFromGeneral();
    QVariantMap m_caches[8];
    bool m_loaded[8] = {};
    QVariantMap m_controlDic;
    QString m_plistKey;
    UICommboxCloseControl* m_comboxControl = nullptr;
};
