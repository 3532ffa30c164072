#pragma once
#include <QMetaType>
#include <QObject>
#include <QString>
#include "TeskSDK/UIBridge.h"

// The outcome of one SDK request: the answer's param1, below 0 an error code (the account
// area's SDKParser and TeskErrorText.h word it), 0 or above success or a count.
struct SdkResult {
    int code = 0;
    bool ok() const { return code >= 0; }
    static SdkResult of(int param1) { return SdkResult{param1}; }
};
Q_DECLARE_METATYPE(SdkResult)

// The base of the per-domain SDK adapters (accounts and device list, device configuration,
// players, alarms). An adapter owns its own receiver id: it makes the domain's requests with
// it, reads the answers in one table keyed by the C API's message names (TeskMsg) and emits
// typed signals with value types, so screens connect to signals and never read a
// MsgContent or a message number. Answers arrive on the GUI thread; a record's texts and
// blocks are copied into the signal's values, since they are valid only during the call.
//
// Lifetime: the receiver id is released when the adapter goes, so an answer to a request of a
// screen that has closed reaches no one. Parent the adapter to the screen that uses it.
class SdkAdapter : public QObject, public ITeskSDKReceiver {
    Q_OBJECT
public:
    explicit SdkAdapter(QObject* parent = nullptr);
    ~SdkAdapter() override;
    SdkAdapter(const SdkAdapter&) = delete;
    SdkAdapter& operator=(const SdkAdapter&) = delete;

    // The id requests are posted with (0 when registration failed: requests then fail).
    int receiver() const { return m_receiver; }

    // Tests drive an adapter through the same path as the SDK: post to receiver() with
    // IOS_PostMsgWithData, or hand a record here.
    void OnTeskSDKResult(MsgContent* msg) final;

signals:
    // Any answer or notice that reaches the receiver, of any kind, before it is read.
    void answered();

protected:
    // One answer or notice; returns false for ids the adapter does not read.
    virtual bool onResult(const MsgContent& msg) = 0;

private:
    int m_receiver = 0;
};
