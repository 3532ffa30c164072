/*
 * Helpers for handing messages to the UI, plus a text escaper and a device id reader.
 * PostSimpleToUI builds a message and passes it to PostToUI, which holds a reference during the
 * send.
 */
#include "device/DeviceUtil.h"
#include <cstdio>
#include <cstring>
#include "base/XBasic.h"
#include "base/XLogClient.h"
#include "base/XValues.h"

void PostToUI(int hUser, XMSG* msg) {
    if (!msg) return;
    XAutoRef<XMSG> hold(msg);
    XBASIC::SendToUI(hUser, msg);
}

void SetMsgObject(XMSG* msg, IReferable* obj) {
    // The message's field is a plain pointer that owns one reference.
    auto old = XAutoRef<IReferable>::Adopt(msg->pObject);
    // The old object is released only when the function ends, after the new reference is taken, so
    // setting the same object again does not destroy it midway.
    msg->pObject = XAutoRef<IReferable>(obj).Detach();
}

void PostSimpleToUI(int hUser, int id, int param1, int seq, const void* data, int len, int sender) {
    XData* d = (data && len > 0) ? new XData(data, len, 1) : nullptr;
    XMSG* m = new XMSG(id, param1, 0, 0, d ? d->data : nullptr, "", d, seq, hUser);
    m->sender = sender;
    PostToUI(hUser, m);
}

// Escapes byte by byte, '%' included: "a/b c" becomes "a%2Fb%20c". Null gives an empty text.
std::string SafeFileText(const char* text) {
    std::string out;
    if (!text) return out;
    static const char hex[] = "0123456789ABCDEF";
    for (const unsigned char* p = (const unsigned char*)text; *p; p++) {
        unsigned char c = *p;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || std::strchr("-._:@", c)) {
            out += (char)c;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string DeviceUUID() {
    char buf[128];
    std::memset(buf, 0, sizeof(buf));
    XBASIC::GetDeviceUUID(buf);
    // Ends the text even if the call filled the whole buffer.
    buf[127] = 0;
    return buf;
}
