#pragma once
// The alarm push client: a singleton message object serving the alarm-push requests
// (6011 init, 6000 link, 6001 unlink, 6003 search, 6004 picture, 6012 delete; 4073, 4074,
// 4076, 4077 alike) over the AlarmCenter protocol, answering each requester with the
// request's id and sequence.
#include <map>
#include <mutex>
#include <string>
#include "ZQAccountAPI/AlarmCenter.h"
#include "base/CMSGObject.h"

enum {
    EMSG_MC_LinkDev = 6000,
    EMSG_MC_UnlinkDev = 6001,
    EMSG_MC_SearchAlarmInfo = 6003,
    EMSG_MC_SearchAlarmPic = 6004,
    EMSG_MC_INIT_INFO = 6011,
    EMSG_MC_DeleteAlarm = 6012,
    EMSG_MC_PIC_DONE = 4078,
};

class CMpsClientV2 : public XBASIC::CMSGObject {
public:
    // The client (created on first use); its handle is what the entry points post to.
    static CMpsClientV2* Instance();
    static int Handle();
    static void ReleaseInstance();

    int OnMsg(XMSG* msg) override;
    // The stored init record (the password field is never kept).
    SMCInitInfo InitInfo();

private:
    CMpsClientV2();
    ~CMpsClientV2() override;
    void OnLink(XMSG* msg, bool link);
    void OnPicture(XMSG* msg);
    void OnPictureDone(XMSG* msg);
    void OnDelete(XMSG* msg);
    static void SearchThread(XAutoRef<XMSG> msg);

    std::mutex m_lock;
    SMCInitInfo m_init;
    std::map<int, int> m_talkers;  // download key -> talker handle
    int m_nextKey = 1;
};

// Where the client finds its servers: the push server and the alarm-picture server of a
// device through the configuration server's DNS for the push and picture domains.
namespace ZQAccountAPI {
std::string GetDevServerIP(const char* domain, const char* serial);
}
