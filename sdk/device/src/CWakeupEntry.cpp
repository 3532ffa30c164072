/*
 * Holds one message until Deliver posts it to a target object, a UI receiver or both, where target
 * 0 and receiver -1 stand for none.
 */
#include "device/CWakeupEntry.h"
#include "base/XBasic.h"
#include "device/DeviceUtil.h"

CWakeupEntry::CWakeupEntry(int target, int receiver, const char* name, XMSG* msg)
    : m_target(target), m_receiver(receiver), m_name(name ? name : ""), m_msg(msg) {}

CWakeupEntry::~CWakeupEntry() = default;

int CWakeupEntry::Deliver() {
    if (!m_msg) return 0;
    int r = 0;
    if (m_target != 0) r = XBASIC::PostMsg(m_target, m_msg); // posts a copy: the entry keeps its own
    if (m_receiver != -1) {
        PostToUI(m_receiver, m_msg.Get());
        r = 0;
    }
    return r;
}
