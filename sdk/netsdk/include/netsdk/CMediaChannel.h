#pragma once
#include "base/XValues.h"
#include "netsdk/CWaitMsgObject.h"

namespace MNetSDK {

// One media stream of a network device on a link of its own: connects the link, claims the
// stream with the command link's session id, passes media packets to the data receiver as
// 11006 and sends talk audio. Answers (ready 20018, failed or stopped 20019, closed 11026) go
// to the network device that sent the last start or stop.
class CMediaChannel : public CWaitMsgObject {
public:
    explicit CMediaChannel(int hLink);
    ~CMediaChannel() override;

    int OnMsg(XMSG* msg) override;
    // The receiver of the packets of a header channel byte; one receiver here.
    virtual int GetDataReceiver(int index);
    // Posts the packet to the link (adopts pkt); the post's result.
    int SendPacket(XData* pkt, int seq, int timeoutMs);

    enum { STATE_IDLE = 0, STATE_CONNECTING = 1, STATE_CLAIMING = 2, STATE_CLAIMED = 3,
           STATE_STREAMING = 4, STATE_TALKING = 5 };
    int State() const { return m_state; }
    int LinkHandle() const { return m_link; }
    int MediaType() const { return m_mediaType; }

    static constexpr int CLAIM_TIMEOUT_MS = 6000;
    static constexpr int RPS_HEARTBEAT_MS = 30000;
    static constexpr int STOP_CONFIRM_DELAY_MS = 4000;
    static constexpr int CLOSE_TIMEOUT_MS = 3000;
    // Sequence of the disconnect before a claim retry, so that its close report is not taken
    // for a broken stream.
    static constexpr int RETRY_DISCONNECT_SEQ = -2;

protected:
    virtual void OnStart(XMSG* req);
    virtual void OnStop(XMSG* req);
    virtual void OnConnectResult(XMSG* ev);
    virtual void OnClaimReply(XMSG* ev);
    virtual void OnLinkClosed(XMSG* ev);
    virtual void OnMediaData(XMSG* ev);
    // Media that arrives while a start connects and claims belongs to the stream before it.
    bool IsStale() const;
    void OnControl(XMSG* req);
    void OnClaimTimeout(XMSG* ev);
    void OnTalkData(XMSG* ev);
    void OnSendFailed(XMSG* ev);
    void OnProtocolError(XMSG* ev);
    void OnHeartBeat();

    // Builds and sends the claim for req's record under seq; false when no packet was made.
    bool SendClaim(XMSG* req, int seq);
    // Posts a new message to the network device that sent the last start or stop.
    void PostToDevice(int id, int param1, int param2, IReferable* obj, int seq, int hUser,
                      const char* text = nullptr);
    void Disconnect(int timeoutMs, int seq);
    void StartRPSTimer();
    void StopRPSTimer();
    static class SNetMediaControlParam* Record(XMSG* msg);

    int m_link;
    int m_dataReceiver;
    int m_mediaType;
    int m_state;
    int m_heartBeatTimer;
    int m_answer;
};

} // namespace MNetSDK
