#pragma once
#include "netsdk/CMediaChannel.h"

namespace MNetSDK {

// A media channel without a link of its own: the stream of a device is fetched from the
// cloud-media service by a playback object of the cloud services (reached through the
// table of DssApi.h). Answers go to the network device as 20019, as with the other channels.
class CDssChannel : public CMediaChannel {
public:
    CDssChannel();
    ~CDssChannel() override;
    int OnMsg(XMSG* msg) override;
    // The run unit's own starts stay callable beside the channel's.
    using CMediaChannel::Start;

    enum { DSS_IDLE = 0, DSS_STARTING = 1, DSS_CONNECTED = 3, DSS_DATA = 4 };
    int DssState() const { return m_dssState; }
    int DssHandle() const { return m_dssHandle; }

    // The network device's code for a playback's connection result.
    static int MapResult(int code);

private:
    void OnDssControl(XMSG* req);
    void OnDssResult(XMSG* ev);
    void OnDssData(XMSG* ev);
    void Start(XMSG* req, class SNetMediaControlParam* rec);
    void Reply(int code, int seq, int hUser);

    int m_receiver = 0;
    int m_dssState = 0;
    int m_dssHandle = 0;
    int m_answerSeq = 0;
};

} // namespace MNetSDK
