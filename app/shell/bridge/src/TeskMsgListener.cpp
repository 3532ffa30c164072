/*
 * Registers a receiver for its own lifetime and gives it back on destruction; messages it gets are
 * ignored.
 */
#include "shell/TeskMsgListener.h"
#include "shell/SdkSeam.h"

TeskMsgListener::TeskMsgListener(QObject* parent) : QObject(parent), m_msgHandle(SdkSeam::RegisterReceiver(this)) {}

TeskMsgListener::~TeskMsgListener() {
    SdkSeam::UnRegisterReceiver(m_msgHandle);
    m_msgHandle = -1;
}

void TeskMsgListener::OnTeskSDKResult(MsgContent*) {}
