#pragma once
// One request to the wake-up server waiting for its answer: where the answer goes (an
// SDK object and/or a UI receiver) and the answer message itself.
#include <string>
#include "base/XMSG.h"

class CWakeupEntry {
public:
    // target: object handle (0 none); receiver: UI receiver id (-1 none); msg: the answer,
    // of which the entry holds one reference.
    CWakeupEntry(int target, int receiver, const char* name, XMSG* msg);
    ~CWakeupEntry();
    CWakeupEntry(const CWakeupEntry&) = delete;
    CWakeupEntry& operator=(const CWakeupEntry&) = delete;

    // Posts the answer to the target, then (whether that worked or not) to the receiver;
    // the result of the last post made, 0 when none was made.
    int Deliver();
    const std::string& Name() const { return m_name; }

private:
    int m_target;
    int m_receiver;
    std::string m_name;
    XAutoRef<XMSG> m_msg;
};
