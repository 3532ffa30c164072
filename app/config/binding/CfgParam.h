#pragma once
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QWidget>
#include <memory>
#include "jfield/JObject.h"

class UJObject;

using UJObjectList = QList<std::shared_ptr<UJObject>>;

// One control bound to one member of a record, so a value can go from the record into the
// control and back. Kinds: 0 none, 1 label, 2 switch, 3 combo box by text, 4 combo box by
// integer, 5 slider.
class UJObject {
public:
    // kind 0: found from the control; a value type of 16 is kept, any other gives 0.
    static std::shared_ptr<UJObject> init(QWidget* ui, int kind, JObject* member, int valueType);
    static std::shared_ptr<UJObject> init(QWidget* ui, JObject* member, int valueType);
    static std::shared_ptr<UJObject> init(QWidget* ui, JObject* member);
    static int getUIType(QWidget* ui);

    // -1 without a control or a member, else 0 (also for kind 0, which copies nothing).
    int UpdateToUI();
    int UpdateToJson();

    QWidget* pUI() const { return m_ui.data(); }
    JObject* pJson() const { return m_json; }
    int type() const { return m_type; }
    int intValueType() const { return m_intValueType; }
    QVariantList param;

private:
    QPointer<QWidget> m_ui;
    JObject* m_json = nullptr; // not owned: the screen owns its records
    int m_type = 0;
    int m_intValueType = 0;
};

// One registered configuration: name, device, channel, the record answers are parsed into
// (owned by the screen) and the state of the last answer.
class CfgParam {
public:
    CfgParam() = default;
    // isGet and isSet stay YES, isSaveLocal stays NO whatever is passed.
    CfgParam(const QString& name, const QString& devId, qint64 channel, JObject* cfg, bool once, bool saveLocal);
    // devId from the first argument, name from the record; isGet bit 0, isSet bit 1 of type.
    static std::shared_ptr<CfgParam> initWithName(const QString& devId, JObject* cfg, qint64 channel, int cfgType);

    // The list itself is kept (shared), so bindings added to it later take part.
    void setAutoUJ(std::shared_ptr<UJObjectList> list) { autoUJ = std::move(list); }
    // -1 when there is no binding list, else 0.
    int UpdateToUI();
    int UpdateToJson();

    QString name = QStringLiteral("Unknow");
    QString devId = QStringLiteral("InvalidId");
    qint64 channel = -1;
    JObject* cfg = nullptr;
    QString cfgTmp;             // null until a read delivered text
    bool isGet = true;
    bool isSet = true;
    bool isOnce = false;
    bool isSaveLocal = false;
    qint64 errorCode = 0;
    qint64 typeInfo = 0;
    qint64 param2 = 0;
    QString errorInfo;
    std::shared_ptr<UJObjectList> autoUJ;

    // Whether the last read answer brought a parsed record; a record whose read failed or
    // never came is not written back over the device's settings.
    bool readOk = false;
};
