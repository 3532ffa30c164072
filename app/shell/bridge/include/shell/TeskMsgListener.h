#pragma once
#include <QObject>
#include "TeskSDK/UIBridge.h"

// The base of non-screen objects that make SDK requests: registered from creation,
// unregistered when destroyed.
class TeskMsgListener : public QObject, public ITeskSDKReceiver {
    Q_OBJECT
public:
    explicit TeskMsgListener(QObject* parent = nullptr);
    ~TeskMsgListener() override;
    int msgHandle() const { return m_msgHandle; }
    void setMsgHandle(int h) { m_msgHandle = h; }
    void OnTeskSDKResult(MsgContent* msg) override;
private:
    int m_msgHandle;
};
