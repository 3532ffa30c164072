#pragma once

// The SDK's own message; receivers read the copied fields of MsgContent, not this.
class XMSG;

// The record a receiver's result method gets; valid only during that call.
struct MsgContent {
    int sender;
    int id;
    int param1;
    int param2;
    int param3;
    const char* str;
    void* pData;
    int seq;
    XMSG* pMsg;
};

// Any UI object. Only those that also implement ITeskSDKReceiver can register.
class IUIObject {
public:
    virtual ~IUIObject() {}
};

class ITeskSDKReceiver : public virtual IUIObject {
public:
    virtual void OnTeskSDKResult(MsgContent* msg) = 0;
};

// The one selector name receivers register with.
constexpr const char* TESK_RESULT_SELECTOR = "OnTeskSDKResult:";

// Returns the receiver id, or 0 when the selector is empty/unknown or the object has no
// result method.
int IOS_RegisterReceiver(IUIObject* obj, const char* selector);
void IOS_UnRegisterReceiver(int id);
// Takes its own reference and delivers on the main loop; -1 for a null message.
int IOS_PostToReceiver(int id, XMSG* msg);
int IOS_PostMsgWithData(int id, int msgId, int param1, int param2, int param3, const char* text,
                        const void* data, int length, int seq);
int IOS_PostSimpleMsg(int id, int msgId, int seq, int param1, int param2, int param3);
