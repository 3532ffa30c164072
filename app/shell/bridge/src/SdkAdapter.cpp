#include "shell/SdkAdapter.h"
#include <QPointer>
#include "shell/SdkSeam.h"

SdkAdapter::SdkAdapter(QObject* parent) : QObject(parent), m_receiver(SdkSeam::RegisterReceiver(this)) {
    static const int registered = qRegisterMetaType<SdkResult>("SdkResult");
    (void)registered;
}

SdkAdapter::~SdkAdapter() {
    if (m_receiver > 0)
        SdkSeam::UnRegisterReceiver(m_receiver);
    m_receiver = 0;
}

void SdkAdapter::OnTeskSDKResult(MsgContent* msg) {
    if (!msg) return;
    // A screen may close itself on any answer: the record is read only while the adapter lives.
    QPointer<SdkAdapter> self(this);
    emit answered();
    if (self) onResult(*msg);
}
