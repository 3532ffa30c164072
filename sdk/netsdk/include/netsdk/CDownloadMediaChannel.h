#pragma once
#include <deque>
#include "netsdk/CMediaChannel.h"

namespace MNetSDK {

// The playback channel: up to 32 receivers, one per channel number, share one link and one
// claim; starts that come while the link is being claimed wait for it.
class CDownloadMediaChannel : public CMediaChannel {
public:
    explicit CDownloadMediaChannel(int hLink);
    ~CDownloadMediaChannel() override;

    int OnMsg(XMSG* msg) override;
    int GetDataReceiver(int index) override;

    static constexpr int MAX_RECEIVERS = 32;
    size_t WaitingCount() const { return m_waiting.size(); }

protected:
    void OnStart(XMSG* req) override;
    void OnStop(XMSG* req) override;
    void OnConnectResult(XMSG* ev) override;
    void OnClaimReply(XMSG* ev) override;
    void OnLinkClosed(XMSG* ev) override;
    // An end marker ends its receiver only, like a stop of that receiver.
    void OnMediaData(XMSG* ev) override;
    // Ready (code 0) or failed for every waiting start, in order; empties the list.
    void AnswerWaiting(int code);
    void ClearWaiting();

    int m_receivers[MAX_RECEIVERS];
    std::deque<XAutoRef<XMSG>> m_waiting;
};

} // namespace MNetSDK
